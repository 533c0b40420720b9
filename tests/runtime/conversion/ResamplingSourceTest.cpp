/*
 * Drives a ResamplingSource from an inner source whose samples are a known function of their
 * index, so converted output can be compared with exact values at fractional input times. The
 * inner source also records how it was prepared and read, which lets the tests check request
 * sizes, silence without reading, and release. Output is pulled block by block after
 * prepareToPlay; one test skips that call on purpose and expects silence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/ResamplingSource.h"

namespace morvanta {
namespace {

// Channel c carries the slow sine 0.5 sin(0.01 (c + 1) i), which any
// converter keeps. Records what it was asked.
class RecordingSource : public juce::AudioSource {
 public:
  // Takes a fractional time so the sine can be evaluated between input samples, where converted
  // outputs fall. Channels differ in frequency, so swapped or duplicated channels show up as
  // errors.
  static double valueAt(int channel, double t) { return 0.5 * std::sin(0.01 * (channel + 1) * t); }
  static float sampleAt(int channel, long i) { return static_cast<float>(valueAt(channel, static_cast<double>(i))); }

  void prepareToPlay(int block, double rate) override {
    preparedBlock = block;
    preparedRate = rate;
  }
  void releaseResources() override { ++releases; }
  void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override {
    ++calls;
    largestRequest = std::max(largestRequest, info.numSamples);
    for (int c = 0; c < info.buffer->getNumChannels(); ++c)
      for (int i = 0; i < info.numSamples; ++i)
        info.buffer->setSample(c, info.startSample + i, sampleAt(c, position + i));
    // Advanced only after all channels are filled, so they share one time axis and the next call
    // continues the sine without a jump.
    position += info.numSamples;
  }

  int preparedBlock = 0;
  double preparedRate = 0.0;
  int releases = 0;
  int calls = 0;
  int largestRequest = 0;
  long position = 0;
};

// Pulls blocks until each of `channels` holds at least `total` samples.
std::vector<std::vector<float>> pullChannels(ResamplingSource& source, int total, int block, int channels) {
  std::vector<std::vector<float>> out(static_cast<std::size_t>(channels));
  juce::AudioBuffer<float> buffer(channels, block);
  // Whole blocks are appended, so the result may be longer than `total`: 1000 samples in blocks of
  // 512 give 1024. The first channel decides when to stop, so `channels` and `block` must be at
  // least 1.
  while (static_cast<int>(out[0].size()) < total) {
    source.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, block));
    for (int c = 0; c < channels; ++c)
      out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), buffer.getReadPointer(c),
                                              buffer.getReadPointer(c) + block);
  }
  return out;
}

std::vector<float> pull(ResamplingSource& source, int total, int block) {
  return pullChannels(source, total, block, 1)[0];
}

TEST(ResamplingSourceTest, PreparesTheInnerSourceForTheScaledBlock) {
  RecordingSource inner;
  ResamplingSource source(&inner, false, 44100, 16000, 1);
  source.prepareToPlay(512, 16000);
  // 512 outputs at 16000 span 512 * 44100 / 16000 = 1411.2 input samples, expected here as 1411.
  // The converter's input length is 64 samples more.
  EXPECT_EQ(inner.preparedBlock, 1411);
  EXPECT_EQ(inner.preparedRate, 44100);
  EXPECT_EQ(source.innerBlockSize(), 1411);
  EXPECT_EQ(source.converterInputLength(), 1475);
}

TEST(ResamplingSourceTest, DeliversExactlyTheRangeAskedFor) {
  RecordingSource inner;
  ResamplingSource source(&inner, false, 44100, 16000, 2);
  source.prepareToPlay(512, 16000);
  // A range far larger than the prepared block: read in pieces, never more
  // than the converters take in one call.
  juce::AudioBuffer<float> buffer(3, 30000);
  // Far outside the sine's 0.5 amplitude, so a sample still equal to 7 was not written.
  const float sentinel = 7.0f;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 30000; ++i) buffer.setSample(c, i, sentinel);
  // Writes indices 100 to 20099; the samples on both sides must keep the sentinel.
  source.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 100, 20000));

  EXPECT_LE(inner.largestRequest, 1475);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(buffer.getSample(c, i), sentinel);
    for (int i = 20100; i < 30000; ++i) ASSERT_EQ(buffer.getSample(c, i), sentinel);
  }
  int written = 0;
  for (int i = 100; i < 20100; ++i) written += buffer.getSample(0, i) != sentinel;
  EXPECT_EQ(written, 20000);
  for (int i = 100; i < 20100; ++i) ASSERT_EQ(buffer.getSample(2, i), 0.0f) << "a channel beyond ours is silent";
  // About as much input was read as 20000 outputs need, plus what the
  // converter holds back.
  EXPECT_GE(inner.position, static_cast<long>(20000 * 44100.0 / 16000.0));
}

TEST(ResamplingSourceTest, OneLargeRequestEqualsManySmallOnes) {
  RecordingSource innerA, innerB;
  ResamplingSource large(&innerA, false, 44100, 48000, 2);
  ResamplingSource small(&innerB, false, 44100, 48000, 2);
  // Both are prepared for 512, so each request of 4096 to `large` exceeds its prepared block,
  // while `small` covers the same span in eight calls. Agreement over three rounds requires
  // converter state and leftover samples to carry over from call to call.
  large.prepareToPlay(512, 48000);
  small.prepareToPlay(512, 48000);
  juce::AudioBuffer<float> big(2, 4096 * 3);
  juce::AudioBuffer<float> piece(2, 512);
  for (int round = 0; round < 3; ++round) {
    large.getNextAudioBlock(juce::AudioSourceChannelInfo(&big, round * 4096, 4096));
    for (int k = 0; k < 8; ++k) {
      small.getNextAudioBlock(juce::AudioSourceChannelInfo(&piece, 0, 512));
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
          ASSERT_NEAR(piece.getSample(c, i), big.getSample(c, round * 4096 + k * 512 + i), 1e-6)
              << "channel " << c << ", round " << round << ", block " << k;
    }
  }
}

TEST(ResamplingSourceTest, IsSilentBeforePreparation) {
  RecordingSource inner;
  ResamplingSource source(&inner, false, 44100, 48000, 1);
  juce::AudioBuffer<float> buffer(1, 256);
  // Filled with ones so that the zeros below must have been written by the source.
  for (int i = 0; i < 256; ++i) buffer.setSample(0, i, 1.0f);
  source.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, 256));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(buffer.getSample(0, i), 0.0f);
  EXPECT_EQ(inner.calls, 0);
}

TEST(ResamplingSourceTest, RatesThatCannotBeConvertedGiveSilence) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The last pair consists of two ordinary numbers, but its ratio is 6000. The failure must also
  // leave the inner source unread, so its position does not move.
  for (const auto& rates : {std::pair{0.0, 48000.0}, std::pair{nan, 48000.0}, std::pair{1e12, 48000.0},
                            std::pair{44100.0, nan}, std::pair{8.0, 48000.0}}) {
    RecordingSource inner;
    ResamplingSource source(&inner, false, rates.first, rates.second, 1);
    source.prepareToPlay(512, rates.second);
    EXPECT_EQ(source.converterInputLength(), 0);
    const auto out = pull(source, 2048, 512);
    for (float y : out) ASSERT_EQ(y, 0.0f) << rates.first << " -> " << rates.second;
    EXPECT_EQ(inner.calls, 0);
  }
}

TEST(ResamplingSourceTest, EqualRatesForwardTheInnerSamples) {
  RecordingSource inner;
  ResamplingSource source(&inner, false, 48000, 48000, 1);
  source.prepareToPlay(512, 48000);
  const auto out = pull(source, 4096, 512);
  // Exact equality from index 0: with equal rates there is neither rounding nor delay, unlike the
  // tolerance used for converted output.
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], RecordingSource::sampleAt(0, i));
}

// Converted output j lies at input time j * s / d on every channel.
void expectFollowsInner(const std::vector<float>& out, int channel, double startTime, double step, int from) {
  // Keeps the largest deviation from the ideal sine, skipping the first `from` outputs, where the
  // converter has little or no signal before the start of the stream. `step` is input samples per
  // output. The limit is tight enough to catch misalignment: on channel 0, a shift of one input
  // sample changes the sine by up to 0.5 * 0.01 = 0.005, fifty times the 1e-4 allowed.
  double error = 0.0;
  for (std::size_t j = static_cast<std::size_t>(from); j < out.size(); ++j)
    error = std::max(error,
                     std::fabs(out[j] - RecordingSource::valueAt(channel, startTime + static_cast<double>(j) * step)));
  EXPECT_LT(error, 1e-4) << "channel " << channel;
}

TEST(ResamplingSourceTest, ConvertedChannelsFollowTheirInnerChannels) {
  RecordingSource inner;
  ResamplingSource source(&inner, false, 44100, 16000, 2);
  source.prepareToPlay(512, 16000);
  const auto out = pullChannels(source, 8192, 512, 2);
  // A start time of 0 means the converter's delay must already be removed: output 200 has to match
  // input time 200 * 2.75625 = 551.25.
  for (int channel : {0, 1})
    expectFollowsInner(out[static_cast<std::size_t>(channel)], channel, 0.0, 44100.0 / 16000.0, 200);
}

TEST(ResamplingSourceTest, ReleaseDropsQueuedSamplesAndReleasesTheInnerSource) {
  // The `true` passed below hands ownership to `source`; this raw pointer stays usable only while
  // `source` lives.
  auto* inner = new RecordingSource;
  ResamplingSource source(inner, true, 44100, 48000, 1);
  source.prepareToPlay(512, 48000);
  pull(source, 500, 500);
  source.releaseResources();
  EXPECT_EQ(inner->releases, 1);

  // A new preparation starts a new stream where the inner source stands now,
  // with nothing left over from the old one.
  source.prepareToPlay(512, 48000);
  // Read before the pull below moves it on. Preparing the inner source does not rewind its
  // position, so the new stream begins here and not at 0; samples left from the old stream would
  // shift the sine against this start time.
  const double resumedAt = static_cast<double>(inner->position);
  expectFollowsInner(pull(source, 4096, 512), 0, resumedAt, 44100.0 / 48000.0, 200);
}  // the owned inner source is deleted with `source` (ASan checks)

}  // namespace
}  // namespace morvanta
