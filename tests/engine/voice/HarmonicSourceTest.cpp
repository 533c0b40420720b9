#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/voice/HarmonicSource.h"
#include "engine/voice/LfPulse.h"
#include "support/ExcitationTestKit.h"
#include "support/ScopedAllocationCounter.h"

namespace morvanta {
namespace {

using test::framesOf;

constexpr int kHop = 240;
constexpr float kPeriod = 0.005f;  // 48 kHz

struct Fixture {
  std::shared_ptr<BufferPool> pool = makeBufferPool(kHop);
  HarmonicSource source;
  BufferList out;
  std::vector<double> phases;
  explicit Fixture(int mode = 0) : source(nullptr, pool, mode, kHop, 1.0f, kPeriod) {}
  int render(const ExcitationFrameList& frames) {
    source.render(out, frames, &phases);
    return static_cast<int>(out.size());
  }
};

TEST(HarmonicSource, BlockCountsFollowTheOneFrameDelay) {
  Fixture f;
  struct Step {
    int frames;
    bool end;
    int blocks;
  };
  // After reset n frames give n - 1 blocks, then n; the end adds the tail
  // once; an empty render gives nothing; after the end nothing more.
  const Step steps[] = {{4, false, 3}, {0, false, 0}, {3, false, 3}, {2, true, 3}, {0, false, 0}, {5, true, 0}};
  for (int round = 0; round < 2; ++round) {
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << s.frames << " frames, end " << s.end);
      EXPECT_EQ(f.render(framesOf(s.frames, 200.0f, 0.5f, true, s.end)), s.blocks);
      EXPECT_EQ(f.out.endOfStream, f.source.ended());
      for (const PooledBuffer& b : f.out.buffers) EXPECT_EQ(b->size(), static_cast<std::size_t>(kHop));
    }
    f.source.reset();
  }
  // An empty render with the end mark gives just the tail.
  EXPECT_EQ(f.render(framesOf(1, 200.0f, 0.5f, true, false)), 0);
  EXPECT_EQ(f.render(framesOf(0, 200.0f, 0.5f, true, true)), 1);
  EXPECT_TRUE(f.out.endOfStream);
}

TEST(HarmonicSource, PhasesAreOnePerFrameAndUnwrapped) {
  Fixture f;
  f.render(framesOf(3, 200.0f, 0.5f, true, false));
  f.render(framesOf(300, 200.0f, 0.5f, true, false));
  ASSERT_EQ(f.phases.size(), 303u);
  for (std::size_t i = 0; i < f.phases.size(); ++i) EXPECT_NEAR(f.phases[i], (i + 1) * 1.0, 1e-9) << i;
  // A non-finite or non-positive f0 never moves the phase.
  f.phases.clear();
  for (float bad : {NAN, INFINITY, 0.0f, -100.0f}) f.render(framesOf(1, bad, 0.5f, true, false));
  for (double p : f.phases) EXPECT_EQ(p, 303.0);
  std::vector<float> samples;
  f.render(framesOf(20, 200.0f, 0.5f, true, false));
  test::appendSamples(samples, f.out);
  for (float v : samples) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(test::blockRms(samples, samples.size() - kHop, kHop), 0.01);
}

TEST(HarmonicSource, FlatModeCountsHarmonicsToNyquistAndAtMostTwoHops) {
  Fixture f(1);
  f.render(framesOf(1, 100.0f, 0.5f, true, false));
  ASSERT_EQ(f.source.lastHarmonicCount(), 240);
  for (int k = 1; k <= 240; ++k) EXPECT_EQ(f.source.harmonicAmplitude(k), 1.0f / 240.0f) << k;
  EXPECT_EQ(f.source.harmonicAmplitude(241), 0.0f);
  // 1 Hz would allow 24000 harmonics: the sum stops at 2 hop.
  f.render(framesOf(1, 1.0f, 0.5f, true, false));
  EXPECT_EQ(f.source.lastHarmonicCount(), 2 * kHop);
  // Above Nyquist nothing sounds.
  std::vector<float> samples;
  f.source.reset();
  f.render(framesOf(4, 30000.0f, 0.5f, true, false));
  test::appendSamples(samples, f.out);
  for (float v : samples) EXPECT_EQ(v, 0.0f);
}

TEST(HarmonicSource, UnvoicedFramesCarryOnlyThePreviousTail) {
  Fixture f;
  ExcitationFrameList frames = framesOf(6, 200.0f, 0.5f, true, false);
  for (int i = 3; i < 6; ++i) frames.frames[static_cast<std::size_t>(i)].voiced = 0;
  std::vector<float> samples = test::renderAll(f.source, frames, 6);
  ASSERT_EQ(samples.size(), 5u * kHop);
  EXPECT_GT(test::blockRms(samples, 2 * kHop, kHop), 0.01);  // frame 3: the tail of frame 2
  for (std::size_t i = 3 * kHop; i < samples.size(); ++i) EXPECT_EQ(samples[i], 0.0f) << i;
}

TEST(HarmonicSource, SteadyVoiceIsHarmonicAndLevel) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Fixture f(mode);
    const std::vector<float> samples = test::renderAll(f.source, framesOf(200, 200.0f, 0.5f, true, true), 7);
    ASSERT_EQ(samples.size(), 200u * kHop);
    const auto power = test::powerSpectrum(samples, 4800, 43200, 65536);
    const test::HarmonicReport report = test::harmonicReport(power, 48000.0 / 65536.0, 200.0);
    EXPECT_EQ(report.peaks, 20);
    EXPECT_EQ(report.peaksOffHarmonics, 0);
    EXPECT_GE(report.harmonicEnergy, 0.999);

    // One period per block: every block after the first at the same level.
    const double reference = test::blockRms(samples, kHop, kHop);
    EXPECT_GT(reference, 0.01);
    for (int b = 1; b + 1 < 200; ++b)
      EXPECT_NEAR(test::blockRms(samples, static_cast<std::size_t>(b) * kHop, kHop), reference, 0.005 * reference) << b;
  }
}

TEST(HarmonicSource, PhaseRunsOnAcrossFramesAtAnyPitch) {
  // 173 Hz is 0.865 periods per frame: each burst must start where the
  // last one's phase left off, or the overlap-add smears the harmonics.
  for (float f0 : {173.0f, 96.5f, 431.0f}) {
    SCOPED_TRACE(f0);
    Fixture f;
    const std::vector<float> samples = test::renderAll(f.source, framesOf(200, f0, 1.2f, true, true), 9);
    const auto power = test::powerSpectrum(samples, 4800, 43200, 65536);
    const test::HarmonicReport report = test::harmonicReport(power, 48000.0 / 65536.0, f0);
    EXPECT_EQ(report.peaksOffHarmonics, 0);
    EXPECT_GE(report.harmonicEnergy, 0.999);
  }
}

// The pulse-shape values of a key are kept between frames; whatever was
// computed before (another key, fewer or more harmonics), every frame's
// amplitudes are those of the shape computed afresh, and the blocks match a
// source that never saw the earlier frames.
TEST(HarmonicSource, KeptShapeValuesMatchAFreshComputation) {
  struct Step {
    float f0;
    float shape;
  };
  // Harmonic counts 120, 240, 80, 240, 160 with keys that come back.
  const Step steps[] = {{200.0f, 0.3f}, {100.0f, 0.3f}, {300.0f, 0.3f}, {100.0f, 1.1f}, {150.0f, 0.3f},
                        {100.0f, 0.3f}, {50.0f, 1.1f},  {300.0f, 1.1f}};
  Fixture warmed, fresh;
  // The warmed source first computes every harmonic of key 0.3 and of 1.1.
  warmed.render(framesOf(2, 50.0f, 1.1f, true, false));
  warmed.render(framesOf(2, 50.0f, 0.3f, true, false));
  warmed.source.reset();
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.f0 << " Hz, key " << s.shape);
    warmed.render(framesOf(1, s.f0, s.shape, true, false));
    fresh.render(framesOf(1, s.f0, s.shape, true, false));
    const int k = fresh.source.lastHarmonicCount();
    ASSERT_EQ(k, warmed.source.lastHarmonicCount());
    std::vector<float> magnitudes(static_cast<std::size_t>(k)), phases(static_cast<std::size_t>(k)),
        frequencies(static_cast<std::size_t>(k));
    for (int h = 0; h < k; ++h) frequencies[static_cast<std::size_t>(h)] = 100.0f * static_cast<float>(h + 1);
    lfHarmonicShape(magnitudes.data(), phases.data(), frequencies.data(), k, s.shape, 100.0f);
    for (int h = 1; h <= k; ++h) {
      const float expected =
          magnitudes[static_cast<std::size_t>(h - 1)] / static_cast<float>(k) / s.f0 * (kHop / kPeriod) * 0.1f;
      ASSERT_EQ(fresh.source.harmonicAmplitude(h), expected) << "harmonic " << h;
      ASSERT_EQ(warmed.source.harmonicAmplitude(h), expected) << "harmonic " << h;
    }
    ASSERT_EQ(fresh.out.size(), warmed.out.size());
    for (std::size_t b = 0; b < fresh.out.size(); ++b) EXPECT_EQ(*fresh.out.buffers[b], *warmed.out.buffers[b]);
  }
}

TEST(HarmonicSource, AllocatesNothingAfterWarmUp) {
  Fixture f;
  ExcitationFrameList frames = framesOf(4, 180.0f, 0.7f, true, false);
  for (int i = 0; i < 8; ++i) {
    f.render(frames);
    f.phases.clear();
  }
  test::ScopedAllocationCounter counter;
  for (int i = 0; i < 500; ++i) {
    for (ExcitationFrame& frame : frames.frames) frame.f0 = 80.0f + static_cast<float>(i % 300), frame.shape += 0.01f;
    f.render(frames);
    f.phases.clear();
  }
  EXPECT_EQ(counter.count(), 0);
  EXPECT_EQ(f.pool->overflowCount(), 0);
}

}  // namespace
}  // namespace morvanta
