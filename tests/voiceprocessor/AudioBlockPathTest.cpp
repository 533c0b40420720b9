/*
 * Drives AudioBlockPath from a single thread, with the test standing in for the worker: it pops
 * what a block queued as input and pushes what the block should play. Blocks go through process,
 * which reads and overwrites the same buffer. Before that, restart sets the queues, pre-roll and
 * gain, and setRunning lets blocks through. The pre-roll length and the accepted device setups are
 * checked separately as plain functions.
 */
#include "processor/AudioBlockPath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace morvanta {
namespace {

// The rows fit 5 ms plus one block with realtime latency (240 + 512 = 752 at 48000 Hz) and 55 ms
// plus one block without it (2640 + 512 = 3152). Non-realtime gives 2640 in both modes, without
// the block. Fractions are cut: 220.5 + 128 becomes 348 at 44100 Hz.
TEST(PreRollTest, FollowsTheRateBlockAndMode) {
  const struct {
    double rate;
    int block;
    bool realtimeLatency;
    bool nonRealtime;
    int expected;
  } cases[] = {
      {48000, 512, true, false, 752},   {48000, 512, false, false, 3152}, {48000, 512, true, true, 2640},
      {48000, 512, false, true, 2640},  {48000, 128, true, false, 368},   {44100, 128, true, false, 348},
      {44100, 128, false, false, 2553}, {96000, 64, true, false, 544},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.block << ", " << c.realtimeLatency << c.nonRealtime);
    EXPECT_EQ(preRollSamples(c.rate, c.block, c.realtimeLatency, c.nonRealtime), c.expected);
  }
}

TEST(PreRollTest, DeviceSetupsOutsideTheRangesCannotRun) {
  EXPECT_TRUE(isUsableDeviceSetup(8000, 1));
  EXPECT_TRUE(isUsableDeviceSetup(384000, 8192));
  EXPECT_FALSE(isUsableDeviceSetup(7999, 512));
  EXPECT_FALSE(isUsableDeviceSetup(384001, 512));
  EXPECT_FALSE(isUsableDeviceSetup(48000, 0));
  EXPECT_FALSE(isUsableDeviceSetup(48000, 8193));
  // NaN compares false with every limit, so a check written as "below minimum or above maximum"
  // would let it through.
  EXPECT_FALSE(isUsableDeviceSetup(std::numeric_limits<double>::quiet_NaN(), 512));
}

class BlockPathTest : public testing::Test {
 protected:
  // With no pre-roll the input queue starts empty, so tests can count exactly what their own
  // blocks add.
  void start(int preRoll = 0) {
    path.restart(1 << 14, preRoll, 0.0f, true);
    path.setRunning(true);
  }
  // Plays one block of `channels` channels, input channel 0 holding `value`.
  juce::AudioBuffer<float> play(int channels, int inputs, int n, float value, BlockOptions options = {}) {
    juce::AudioBuffer<float> buffer(channels, n);
    buffer.clear();
    // Channel c holds value + c, which lets a test tell from a sample which channel it came from.
    for (int c = 0; c < inputs; ++c)
      for (int i = 0; i < n; ++i) buffer.setSample(c, i, value + static_cast<float>(c));
    path.process(buffer, inputs, options);
    return buffer;
  }
  // Empties the queue too, so the next call returns just what was played in between.
  std::vector<float> takeInput() {
    std::vector<float> taken;
    float s = 0.0f;
    while (path.inputQueue().pop(s)) taken.push_back(s);
    return taken;
  }
  AudioBlockPath path;
};

TEST_F(BlockPathTest, AnUnderrunGivesSilenceAndItsDebtIsDroppedLater) {
  start();
  const auto first = play(1, 1, 512, 0.5f);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(first.getSample(0, i), 0.0f);
  EXPECT_EQ(path.underrunDebt(), 512);
  EXPECT_EQ(path.underruns(), 1);

  // The worker catches up with 300 samples, then 1000 more.
  for (int i = 0; i < 300; ++i) path.outputQueue().push(static_cast<float>(i));
  // The 300 late samples pay off part of the 512 owed, leaving 212; this block then lacks its own
  // 512, which makes 724. Late output is discarded so that later output keeps its place in time.
  const auto second = play(1, 1, 512, 0.5f);
  EXPECT_EQ(path.underrunDebt(), 512 - 300 + 512);  // all 300 dropped, the block missing again
  for (int i = 0; i < 512; ++i) ASSERT_EQ(second.getSample(0, i), 0.0f);
  for (int i = 0; i < 2000; ++i) path.outputQueue().push(static_cast<float>(1000 + i));
  const auto third = play(1, 1, 512, 0.5f);
  EXPECT_EQ(path.underrunDebt(), 0);
  // 724 samples were owed: the block starts after them.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(third.getSample(0, i), static_cast<float>(1000 + 724 + i));
}

TEST_F(BlockPathTest, TheChosenInputChannelIsQueuedAndTheOutputFillsEveryChannel) {
  start();
  // Mono input with the settings' channel 1: channel 0 is used.
  play(2, 1, 64, 0.25f, BlockOptions{1, 0.0f, false});
  auto queued = takeInput();
  ASSERT_EQ(queued.size(), 64u);
  for (float s : queued) ASSERT_FLOAT_EQ(s, 0.25f);
  // Stereo input with channel 1: channel 1 (holding 1.25) is used.
  play(2, 2, 64, 0.25f, BlockOptions{1, 0.0f, false});
  queued = takeInput();
  for (float s : queued) ASSERT_FLOAT_EQ(s, 1.25f);

  // A debt left from before would swallow the 64 samples pushed next, and the block would be
  // silent.
  start();  // (the blocks above underran: start without debt)
  for (int i = 0; i < 64; ++i) path.outputQueue().push(0.125f * static_cast<float>(i));
  const auto out = play(2, 2, 64, 0.0f);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(out.getSample(0, i), 0.125f * static_cast<float>(i));
    ASSERT_EQ(out.getSample(1, i), out.getSample(0, i));
  }
}

TEST_F(BlockPathTest, WithoutARunningChainBlocksAreSilentAndNothingIsQueued) {
  // setRunning is left out on purpose: restart alone does not let blocks through.
  path.restart(1 << 14, 100, 0.0f, true);
  const auto out = play(2, 2, 128, 0.5f);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 128; ++i) ASSERT_EQ(out.getSample(c, i), 0.0f);
  EXPECT_EQ(path.inputQueue().size(), 100u);  // only the pre-roll
  EXPECT_EQ(path.underruns(), 0);
}

TEST_F(BlockPathTest, RestartPrimesThePreRollAndSetsTheGainToItsTarget) {
  start(752);
  // A stale output sample, which the second restart has to throw away.
  path.outputQueue().push(1.0f);
  path.restart(1 << 14, 752, 6.0f, true);
  EXPECT_EQ(path.inputQueue().size(), 752u);
  EXPECT_TRUE(path.outputQueue().empty());
  EXPECT_FLOAT_EQ(path.smoothedGain(), std::pow(10.0f, 6.0f / 20.0f));
  EXPECT_EQ(path.minimumFill(), AudioBlockPath::kFillHistoryStart);
  takeInput();
  play(1, 1, 16, 0.5f, BlockOptions{0, 6.0f, false});
  // 6 dB is a factor of about 1.995, so 0.5 becomes about 0.998 from the first sample on. A gain
  // still gliding up from 1 would fail here.
  for (float s : takeInput()) ASSERT_NEAR(s, 0.5f * std::pow(10.0f, 0.3f), 1e-5f);
  EXPECT_EQ(path.minimumFill(), 0);
}

TEST_F(BlockPathTest, NonFiniteInputBecomesSilenceAndAFullQueueDropsAndCounts) {
  path.restart(4096, 0, 0.0f, true);
  path.setRunning(true);
  juce::AudioBuffer<float> buffer(1, 8);
  buffer.clear();
  buffer.setSample(0, 3, std::numeric_limits<float>::quiet_NaN());
  buffer.setSample(0, 4, std::numeric_limits<float>::infinity());
  buffer.setSample(0, 5, 0.5f);
  path.process(buffer, 1, {});
  // The infinite sample must not reach the meter: the peak is that of the finite samples.
  EXPECT_FLOAT_EQ(path.inputMeter(), 0.5f);
  const auto queued = takeInput();
  ASSERT_EQ(queued.size(), 8u);
  for (float s : queued) ASSERT_TRUE(std::isfinite(s));

  long blocks = 0;
  // Nothing pops the queue, so a capacity of 4096 fills after about eight blocks of 512. The limit
  // of 10000 turns a missing count into a failure instead of an endless loop.
  while (path.droppedInput() == 0 && blocks < 10000) {
    play(1, 1, 512, 0.1f);
    ++blocks;
  }
  EXPECT_GT(path.droppedInput(), 0);
}

TEST_F(BlockPathTest, NonRealtimeWaitsForTheWorkerAndClearsWhatNeverCame) {
  start();
  for (int i = 0; i < 10; ++i) path.outputQueue().push(1.0f);
  juce::AudioBuffer<float> buffer(1, 64);
  for (int i = 0; i < 64; ++i) buffer.setSample(0, i, 0.75f);
  // Ten of 64 samples are ready and no worker runs to deliver the other 54, so the wait has to end
  // by itself.
  path.process(buffer, 1, BlockOptions{0, 0.0f, true});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer.getSample(0, i), 1.0f);
  for (int i = 10; i < 64; ++i) ASSERT_EQ(buffer.getSample(0, i), 0.0f) << i;  // no dry input left behind
}

}  // namespace
}  // namespace morvanta
