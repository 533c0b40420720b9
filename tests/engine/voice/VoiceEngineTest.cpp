/*
 * Loads complete voice engine hosts from written models and checks the sound, delay and
 * bookkeeping they give back. A HostDriver sends parameter frames at a chosen f0 and gathers the
 * sample blocks, which are then held against a reference: the excitation source rendered alone, a
 * spectrum worked out by formula, a clone, or a host built with other options. A run normally
 * finishes with the end mark, so a host that is driven a second time is reset first. Comparisons
 * with the bare source leave out the edge blocks, where filter start-up and the flush change the
 * samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/HarmonicSource.h"
#include "engine/voice/LfGlottalSource.h"
#include "engine/voice/VoiceEngine.h"
#include "support/ExcitationTestKit.h"
#include "support/ScopedAllocationCounter.h"
#include "tests/engine/voice/VoiceHostKit.h"

namespace morvanta {
namespace {

using test::HostDriver;
using test::VoiceLoader;

// At 48000 Hz a hop of 240 samples lasts 5 ms, so 200 frames make one second.
constexpr int kHop = 240;
// The driver writes f0 into the last of these values, index 8, and leaves the other eight at zero.
constexpr int kValues = 9;

// Ownership moves only after the cast has succeeded. Until then `node` still owns the object and
// frees it on the early return. A failed load gives a null pointer, which casts to null, so the
// caller receives null along with the recorded error message.
std::unique_ptr<VoiceEngineNode> loadHost(VoiceLoader& loader, const build::VoiceHostOptions& options = {}) {
  DeserializeError error;
  std::unique_ptr<GraphNode> node = loader.load(build::voiceHost(options), &error);
  EXPECT_NE(node, nullptr) << error.message();
  auto* host = dynamic_cast<VoiceEngineNode*>(node.get());
  if (host == nullptr) return nullptr;
  node.release();
  return std::unique_ptr<VoiceEngineNode>(host);
}

// The source's own blocks for `count` frames at f0, one frame per render.
std::vector<float> sourceAlone(ExcitationSource& source, int count, float f0) {
  return test::renderAll(source, test::framesOf(count, f0, 1.0f, true, true), 1);
}

// Compares the half-open block range from firstBlock to lastBlock. The two size checks keep the
// loop inside both vectors. A failed ASSERT here leaves only this helper, so the calling test
// carries on with its own checks.
void expectSameBlocks(const std::vector<float>& actual, const std::vector<float>& expected, std::size_t firstBlock,
                      std::size_t lastBlock, double tolerance) {
  ASSERT_GE(actual.size(), lastBlock * kHop);
  ASSERT_GE(expected.size(), lastBlock * kHop);
  for (std::size_t i = firstBlock * kHop; i < lastBlock * kHop; ++i) {
    ASSERT_NEAR(actual[i], expected[i], tolerance) << "sample " << i << " (block " << i / kHop << ")";
  }
}

TEST(VoiceEngineTest, HarmonicHostGivesTheSourceThroughUnityFilters) {
  VoiceLoader loader;
  auto host = loadHost(loader);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->delayFrames(), 7);
  HostDriver driver(*host, loader.backend(), kValues);
  const int frames = 600;  // 3 s
  const test::HostOutput out = driver.run(frames, 220.0f);
  ASSERT_EQ(out.samples.size(), static_cast<std::size_t>(frames) * kHop);
  EXPECT_TRUE(out.endSeen);
  EXPECT_EQ(out.blockCalls.front(), 7);  // block 0 leaves with frame 7
  // Block 0 left at call 7 and block 10 leaves at call 17, so the delay stays constant once output
  // has begun.
  EXPECT_EQ(out.blockCalls[10], 17);

  // The reference source gets a pool of its own, so its blocks are not drawn from the host's pool.
  auto pool = makeBufferPool(kHop);
  HarmonicSource source(loader.backend(), pool, 0, kHop, 1.0f, 0.005f);
  const std::vector<float> expected = sourceAlone(source, frames, 220.0f);
  // The filter's first window starts at the stream (one hop short) and the
  // flush's zero spectra take the last two hops.
  expectSameBlocks(out.samples, expected, 1, frames - 2, 1e-5);

  // The first second is skipped and the next 48000 samples go into a 65536-point transform. Its
  // bins are 48000 / 65536, about 0.73 Hz, apart, which is the spacing handed to harmonicReport.
  const auto power = test::powerSpectrum(out.samples, 48000, 48000, 65536);
  const test::HarmonicReport report = test::harmonicReport(power, 48000.0 / 65536.0, 220.0);
  EXPECT_EQ(report.peaksOffHarmonics, 0);
  EXPECT_GE(report.harmonicEnergy, 0.999);
  EXPECT_EQ(host->engine()->nonFiniteSamples(), 0);
  EXPECT_EQ(host->engine()->paddedItems(), 0);
  EXPECT_EQ(host->engine()->framesIn(), frames);
  EXPECT_EQ(host->engine()->blocksOut(), frames);
}

TEST(VoiceEngineTest, GlottalHostAndItsPulseCallback) {
  VoiceLoader loader;
  build::VoiceHostOptions options;
  options.glottal = true;
  auto host = loadHost(loader, options);
  ASSERT_NE(host, nullptr);
  ASSERT_NE(host->engine()->glottalSource(), nullptr);
  EXPECT_NE(host->hostFlags & EngineHostNode::kAcceptsSourceCallback, 0);
  // One frame more than the harmonic host's 7, and block 0 accordingly leaves at call 8.
  EXPECT_EQ(host->delayFrames(), 8);
  const int frames = 600;
  HostDriver driver(*host, loader.backend(), kValues);
  const test::HostOutput out = driver.run(frames, 220.0f);
  ASSERT_EQ(out.samples.size(), static_cast<std::size_t>(frames) * kHop);
  EXPECT_EQ(out.blockCalls.front(), 8);

  // The reference is built on the host's own parameter node, the first child of the analysis
  // child, so both sources read the same tables. The pointer is borrowed, so the host has to stay
  // alive while `source` is used.
  auto* params = dynamic_cast<GlottalParamsNode*>(host->child(0)->child(0));
  ASSERT_NE(params, nullptr);
  auto pool = makeBufferPool(kHop);
  LfGlottalSource source(loader.backend(), params, pool, kHop, 48000, 1.0f);
  const std::vector<float> expected = sourceAlone(source, frames, 220.0f);
  expectSameBlocks(out.samples, expected, 1, frames - 2, 1e-5);
  const auto power = test::powerSpectrum(out.samples, 48000, 48000, 65536);
  const test::HarmonicReport report = test::harmonicReport(power, 48000.0 / 65536.0, 220.0);
  EXPECT_EQ(report.peaksOffHarmonics, 0);
  EXPECT_GE(report.harmonicEnergy, 0.999);

  // The first run sent the end mark, and an ended engine gives no more blocks until it is reset.
  host->reset();
  // What the callback appends to `sounded` is what gets played. Halving the voicing of the
  // appended copies scales the pulses, and because the filters are linear the whole output must
  // come out at half level.
  host->setSourceCallback(
      [](std::vector<GlottalPulseParams>& sounded, const GlottalPulseParams* pulses, int count, bool) {
        for (int i = 0; i < count; ++i) {
          sounded.push_back(pulses[i]);
          sounded.back().voicing *= 0.5f;
        }
      });
  const test::HostOutput halved = driver.run(frames, 220.0f);
  ASSERT_EQ(halved.samples.size(), out.samples.size());
  for (std::size_t i = 0; i < out.samples.size(); ++i) ASSERT_NEAR(halved.samples[i], 0.5f * out.samples[i], 1e-6) << i;
}

TEST(VoiceEngineTest, NoisePathFollowsTheSecondaryCepstrum) {
  VoiceLoader loader;
  build::VoiceHostOptions options;
  options.voicing = -1.0f;  // unvoiced: only the noise path sounds
  options.secondaryCepstrum = {0.0f, 0.08f, -0.05f, 0.03f, 0.0f, 0.0f, 0.0f, 0.0f};
  options.primaryCepstrum.assign(8, 0.0f);
  auto host = loadHost(loader, options);
  ASSERT_NE(host, nullptr);
  HostDriver driver(*host, loader.backend(), kValues);
  const test::HostOutput out = driver.run(2000, 220.0f);  // 10 s
  // Averaged periodograms of 2048 samples.
  const int size = 2048;
  std::vector<double> average(size / 2 + 1, 0.0);
  int segments = 0;
  // Starts after one second and stays clear of the last 4800 samples. With 480000 samples this
  // gives 208 segments, enough to bring the scatter of single noise periodograms well below the 1
  // dB limit used later.
  for (std::size_t begin = 48000; begin + size <= out.samples.size() - 4800; begin += size, ++segments) {
    const auto power = test::powerSpectrum(out.samples, begin, size, size);
    for (std::size_t k = 0; k < average.size(); ++k) average[k] += power[k];
  }
  ASSERT_GT(segments, 100);
  // The kernel's log-spectrum: 10 x c_i / (i + 1) at quefrency i.
  const auto logMagnitude = [&](double bin) {
    double sum = 0.0;
    // Eight coefficients give 8 / 2 + 1 = 5 terms. At bin 0 the cosines are 1 and the sum is 0.4 -
    // 0.167 + 0.075, about 0.31.
    for (std::size_t i = 0; i < options.secondaryCepstrum.size() / 2 + 1; ++i) {
      sum += 10.0 * options.secondaryCepstrum[i] / static_cast<double>(i + 1) *
             std::cos(2 * M_PI * static_cast<double>(i) * bin / size);
    }
    return sum;
  };
  const int bands = 40;
  // 1024 / 40 gives 25 bins per band. The bands cover bins 1 to 1000, so DC and the topmost bins
  // are not compared.
  const int binsPerBand = (size / 2) / bands;
  std::vector<double> measured(bands), expected(bands);
  double measuredMean = 0.0, expectedMean = 0.0;
  for (int b = 0; b < bands; ++b) {
    for (int k = 1 + b * binsPerBand; k < 1 + (b + 1) * binsPerBand; ++k) {
      measured[static_cast<std::size_t>(b)] += average[static_cast<std::size_t>(k)];
      // logMagnitude is a natural logarithm of amplitude, and the factor 2 turns it into power to
      // match the periodogram.
      expected[static_cast<std::size_t>(b)] += std::exp(2.0 * logMagnitude(k));
    }
    // Dividing by the mean over the bands removes the overall level, so the test judges the
    // spectral shape and not the noise gain.
    measuredMean += measured[static_cast<std::size_t>(b)] / bands;
    expectedMean += expected[static_cast<std::size_t>(b)] / bands;
  }
  for (int b = 0; b < bands; ++b) {
    const double db = 10.0 * std::log10((measured[static_cast<std::size_t>(b)] / measuredMean) /
                                        (expected[static_cast<std::size_t>(b)] / expectedMean));
    EXPECT_LT(std::fabs(db), 1.0) << "band " << b;
  }
}

TEST(VoiceEngineTest, ClonesRenderBitIdentically) {
  VoiceLoader loader;
  auto host = loadHost(loader);
  ASSERT_NE(host, nullptr);
  // Both clones are taken before the host has rendered anything, so the three renders start from
  // the same state.
  auto plain = host->clone(nullptr);
  VoiceLoader second;
  auto other = second.load(build::voiceHost());
  ASSERT_NE(other, nullptr);
  auto onto = host->clone(&second.store());
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(onto, nullptr);
  const auto render = [](GraphNode& node, ComputeBackend* backend) {
    HostDriver driver(dynamic_cast<VoiceEngineNode&>(node), backend, kValues);
    return driver.run(600, 220.0f, 3).samples;
  };
  const std::vector<float> original = render(*host, loader.backend());
  EXPECT_EQ(render(*plain, loader.backend()), original);
  EXPECT_EQ(render(*onto, second.backend()), original);
  // After a reset the used host must match a clone taken from it at that point, sample for sample.
  host->reset();
  auto fresh = host->clone(nullptr);
  EXPECT_EQ(render(*host, loader.backend()), render(*fresh, loader.backend()));
}

TEST(VoiceEngineTest, PrimingEndsAfterTheDelay) {
  VoiceLoader loader;
  auto host = loadHost(loader);
  ASSERT_NE(host, nullptr);
  HostDriver driver(*host, loader.backend(), kValues);
  // One parameter frame per 240 samples; 16-sample steps until a block leaves.
  int c = 0;
  int sent = 0;
  for (; c < 48000;) {
    c += 16;
    // A frame falls due at each multiple of 240, so most 16-sample steps send none. With a delay
    // of 7 the eighth frame, due at c = 1920, brings the first block. The break leaves c at that
    // count.
    const int due = c / kHop - sent;
    sent += due;
    if (!driver.call(due, 220.0f, false).empty()) break;
  }
  EXPECT_EQ(c, kHop * (host->delayFrames() + 1));
  EXPECT_EQ(c, 1920);
}

TEST(VoiceEngineTest, FilterStageOnMatchesStageOff) {
  VoiceLoader loader;
  build::VoiceHostOptions options;
  // Loaded before filterStage is switched on, so the two hosts differ in that option alone.
  auto off = loadHost(loader, options);
  options.filterStage = true;
  auto on = loadHost(loader, options);
  ASSERT_TRUE(off && on);
  EXPECT_TRUE(on->engine()->runsFilterStage());
  HostDriver a(*off, loader.backend(), kValues);
  HostDriver b(*on, loader.backend(), kValues);
  const int frames = 300;
  const test::HostOutput plain = a.run(frames, 220.0f);
  const test::HostOutput staged = b.run(frames, 220.0f);
  ASSERT_EQ(plain.samples.size(), staged.samples.size());
  // The stage's upsampler holds half a block back at the start: one frame.
  EXPECT_EQ(on->delayFrames(), off->delayFrames() + 1);
  EXPECT_EQ(staged.blockCalls.front(), plain.blockCalls.front() + 1);
  EXPECT_TRUE(staged.endSeen);
  // All but the last input-layer frame (two samples) the end drops.
  for (std::size_t i = 0; i + 2 < plain.samples.size(); ++i)
    ASSERT_NEAR(staged.samples[i], plain.samples[i], 1e-6) << i;
}

TEST(VoiceEngineTest, WarmedUpHostsDoNotAllocate) {
  // Variant 0 is the plain harmonic host, 1 the glottal source and 2 the filter stage.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    VoiceLoader loader;
    build::VoiceHostOptions options;
    options.glottal = variant == 1;
    options.filterStage = variant == 2;
    auto host = loadHost(loader, options);
    ASSERT_NE(host, nullptr);
    HostDriver driver(*host, loader.backend(), kValues);
    // The warm-up lets buffers reach their working size before the counter exists; growth during
    // these calls is not counted.
    for (int i = 0; i < 400; ++i) driver.call(1, 220.0f, false);  // 2 s
    test::ScopedAllocationCounter counter;
    // f0 moves through 220 to 269 Hz, so a change of pitch from call to call must not allocate
    // either.
    for (int i = 0; i < 2000; ++i) driver.call(1, 220.0f + static_cast<float>(i % 50), false);  // 10 s
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(host->engine()->framePool()->overflowCount(), 0);
  }
}

}  // namespace
}  // namespace morvanta
