/*
 * Runs LfGlottalSource on made-up frame streams and checks its block counts, spectrum, silence,
 * diagnostics and memory use. The source turns frames into pulse records at the synthesis rate,
 * passes them through a replaceable callback, sounds what the callback returns and brings the
 * result down to the output rate. Samples wait in queues between these steps, so blocks come late
 * and the end flag flushes them. Rendered blocks are added to the caller's list, which the tests
 * empty themselves where they need a fresh count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/LfGlottalSource.h"
#include "engine/voice/LfShapeTable.h"
#include "support/ExcitationTestKit.h"
#include "support/ScopedAllocationCounter.h"

namespace morvanta {
namespace {

using test::framesOf;

// Members are initialised in this order, and `source` is built from `params` and `pool`, so it has
// to stay last.
struct Fixture {
  std::unique_ptr<GlottalParamsNode> params = builtinGlottalParams(nullptr);
  std::shared_ptr<BufferPool> pool;
  LfGlottalSource source;
  Fixture(int hop = 240, int rate = 48000)
      : pool(makeBufferPool(hop)), source(nullptr, params.get(), pool, hop, rate, 1.0f) {}
};

TEST(LfGlottalSource, OversamplesOnlyAt48kHzWithLongHops) {
  struct Case {
    int hop, rate, os;
  };
  // Oversampling by 4 needs both the 48 kHz rate and a long enough hop. Each of the last three
  // cases breaks one condition: a lower rate, a hop of 200, a higher rate.
  for (const Case& c :
       {Case{240, 48000, 4}, Case{480, 48000, 4}, Case{240, 44100, 1}, Case{200, 48000, 1}, Case{240, 96000, 1}}) {
    Fixture f(c.hop, c.rate);
    EXPECT_EQ(f.source.oversampling(), c.os) << c.hop << " " << c.rate;
  }
}

TEST(LfGlottalSource, FirstBlockComesOnceTheDecimatorHoldsTwoLookaheads) {
  Fixture f;
  BufferList out;
  // One frame per call: 480, then 960 more synthesis samples per call.
  std::vector<int> held, blocks;
  int total = 0;
  for (int call = 0; call < 4; ++call) {
    f.source.render(out, framesOf(1, 200.0f, 1.0f, true, false), nullptr);
    // This is the test's own arithmetic, not a figure read from the source. A hop of 240 at four
    // times the rate makes 960 synthesis samples, and the first frame gives only half of that. The
    // totals run 480, 1440, 2400, 3360.
    total += call == 0 ? 480 : 960;
    held.push_back(total);
    // The list is not emptied between calls, so this is a running total.
    blocks.push_back(static_cast<int>(out.size()));
  }
  EXPECT_EQ(blocks[0], 0);
  EXPECT_EQ(blocks[1], 0);  // 1440 held
  EXPECT_EQ(blocks[2], 1);  // 2400 >= 1920
  EXPECT_GE(held[2], 1920);
  EXPECT_LT(held[1], 1920);
}

TEST(LfGlottalSource, StreamsGiveOneBlockPerFrameAndOnePhasePerBlock) {
  // A hop of 240 runs with oversampling and 200 without, so both paths are covered. At 50 per
  // call, the 57 frames cannot fill equal calls.
  for (int hop : {240, 200}) {
    for (int perCall : {1, 3, 50}) {
      SCOPED_TRACE(testing::Message() << "hop " << hop << ", " << perCall << " per call");
      Fixture f(hop);
      std::vector<double> phases;
      std::vector<int> blocksPerCall;
      const auto samples =
          test::renderAll(f.source, framesOf(57, 150.0f, 0.8f, true, true), perCall, &blocksPerCall, &phases);
      EXPECT_EQ(samples.size(), 57u * hop);
      ASSERT_EQ(phases.size(), 57u);
      for (double p : phases) EXPECT_TRUE(p >= 0.0 && p < 1.0) << p;
      for (float v : samples) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

TEST(LfGlottalSource, SteadyVoiceIsHarmonic) {
  for (int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    // The division drops the fraction: 44100 / 200 gives a hop of 220, not 220.5.
    const int hop = rate / 200;
    Fixture f(hop, rate);
    const auto samples = test::renderAll(f.source, framesOf(200, 200.0f, 1.0f, true, true), 8);
    ASSERT_EQ(samples.size(), 200u * hop);
    // The analysis starts a tenth of a second in, past the onset, and spans eight tenths, which
    // ends before the stream does at both rates.
    const auto power = test::powerSpectrum(samples, rate / 10, rate * 8 / 10, 65536);
    const test::HarmonicReport report = test::harmonicReport(power, rate / 65536.0, 200.0);
    EXPECT_EQ(report.peaks, 20);
    EXPECT_EQ(report.peaksOffHarmonics, 0);
    EXPECT_GE(report.harmonicEnergy, 0.999);
    EXPECT_GT(test::blockRms(samples, samples.size() / 2, hop), 1e-4);
  }
}

TEST(LfGlottalSource, UnvoicedIsExactlyZeroAndPulsesCountWraps) {
  Fixture f;
  std::vector<GlottalPulseParams> records;
  // What the callback puts in `sounded` is what gets played. This one copies every record
  // unchanged and keeps its own copy for the checks.
  f.source.setPulseCallback([&](std::vector<GlottalPulseParams>& sounded, const GlottalPulseParams* p, int n, bool) {
    records.insert(records.end(), p, p + n);
    sounded.insert(sounded.end(), p, p + n);
  });
  ExcitationFrameList frames = framesOf(100, 173.0f, 0.9f, true, true);
  for (int i = 40; i < 100; ++i) frames.frames[static_cast<std::size_t>(i)].voiced = 0;
  const auto samples = test::renderAll(f.source, frames, 10);
  // Frame 40 is the first unvoiced one, and the five blocks after it leave time for the filter to
  // run out.
  ASSERT_EQ(samples.size(), 100u * 240);
  // Well after the voiced part (its filter tail included) every sample is 0.
  for (std::size_t i = 45 * 240; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << i;
  int wraps = 0;
  for (std::size_t i = 1; i < records.size(); ++i) {
    // Phase moves by about 0.0009 per synthesis sample at 173 Hz, so a fall of more than half a
    // cycle can only be a wrap.
    if (records[i].phase < records[i - 1].phase - 0.5f) ++wraps;
    ASSERT_EQ(records[i].pulseIndex, wraps) << i;
    // Records are made at the synthesis rate, 4 x 48000.
    ASSERT_EQ(records[i].sampleRate, 192000);
  }
  EXPECT_EQ(f.source.pulseIndex(), wraps);
  // A hundred frames of 5 ms last half a second, or 86.5 periods. The 40 voiced frames alone would
  // give about 35, so the phase has to run on while unvoiced.
  EXPECT_NEAR(wraps, 173.0 * 0.5, 2.0);
}

TEST(LfGlottalSource, ResetDropsEverythingQueued) {
  Fixture f;
  BufferList out;
  // Seven voiced frames without the end leave samples in the queues. If reset missed any, the
  // unvoiced stream below would not be all zeros or would have extra blocks.
  f.source.render(out, framesOf(7, 200.0f, 1.0f, true, false), nullptr);
  f.source.reset();
  releaseBuffers(out);
  const auto samples = test::renderAll(f.source, framesOf(20, 200.0f, 1.0f, false, true), 4);
  ASSERT_EQ(samples.size(), 20u * 240);
  for (float v : samples) ASSERT_EQ(v, 0.0f);
}

TEST(LfGlottalSource, BadFrameValuesNeverReachTheOutput) {
  Fixture f;
  ExcitationFrameList frames = framesOf(40, 200.0f, 1.0f, true, true);
  const float badF0[] = {NAN, INFINITY, -INFINITY, 0.0f, -50.0f};
  const float badShape[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f};
  // Bad pitches go into frames 5 to 9 and bad shapes into 20 to 24. The pitches turn their frames
  // unvoiced, which gives the count of 5, while the shapes are made usable and no sample is
  // rejected.
  for (int i = 0; i < 5; ++i) {
    frames.frames[static_cast<std::size_t>(5 + i)].f0 = badF0[i];
    frames.frames[static_cast<std::size_t>(20 + i)].shape = badShape[i];
  }
  const auto samples = test::renderAll(f.source, frames, 3);
  ASSERT_EQ(samples.size(), 40u * 240);
  for (float v : samples) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(f.source.diagnostics().unvoicedFrames, 5);
  EXPECT_EQ(f.source.diagnostics().rejectedSamples, 0);
}

TEST(LfGlottalSourceCallback, AlteredTimesAreSolvedCountedAndNotPrinted) {
  Fixture f;
  f.source.setPulseCallback([](std::vector<GlottalPulseParams>& sounded, const GlottalPulseParams* p, int n, bool) {
    for (int i = 0; i < n; ++i) {
      GlottalPulseParams r = p[i];
      // The time te grows by 1 percent, but by no more than half the way to 2 tp. With te below 2
      // tp, the new value therefore stays below it too.
      r.te = std::fmin(r.te * 1.01f, 0.5f * (r.te + 2.0f * r.tp));
      sounded.push_back(r);
    }
  });
  // Capturing starts before the render, so whatever the source prints while running is seen.
  testing::internal::CaptureStdout();
  const auto samples = test::renderAll(f.source, framesOf(200, 200.0f, 1.0f, true, true), 10);
  const std::string printed = testing::internal::GetCapturedStdout();
  if (LfGlottalSource::printsDiagnostics()) {
    // At most the two lines once per render.
    EXPECT_LE(std::count(printed.begin(), printed.end(), '\n'), 2 * 20);
  } else {
    EXPECT_EQ(printed, "");
  }
  // All 200 x 960 synthesis samples have an altered te, so each one is solved again. tp was left
  // alone and must agree with the cached value.
  EXPECT_EQ(f.source.diagnostics().recomputedSamples, 192000);
  EXPECT_NE(f.source.diagnostics().recomputed.te, f.source.diagnostics().cached.te);
  EXPECT_EQ(f.source.diagnostics().recomputed.tp, f.source.diagnostics().cached.tp);
  for (float v : samples) ASSERT_TRUE(std::isfinite(v));
}

TEST(LfGlottalSourceCallback, VoicingScalesTheOutputExactly) {
  // Halving a binary float is exact short of underflow, so if voicing enters only as a linear
  // gain, every later sum halves exactly too. That is why the comparison can use equality.
  Fixture plain, halved;
  halved.source.setPulseCallback(
      [](std::vector<GlottalPulseParams>& sounded, const GlottalPulseParams* p, int n, bool) {
        for (int i = 0; i < n; ++i) {
          sounded.push_back(p[i]);
          sounded.back().voicing *= 0.5f;
        }
      });
  const ExcitationFrameList frames = framesOf(50, 140.0f, 0.6f, true, true);
  const auto a = test::renderAll(plain.source, frames, 5);
  const auto b = test::renderAll(halved.source, frames, 5);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(b[i], 0.5f * a[i]) << i;
}

TEST(LfGlottalSourceCallback, SurplusAndOutOfDomainRecordsAreCountedNotSounded) {
  Fixture f;
  int calls = 0;
  f.source.setPulseCallback([&](std::vector<GlottalPulseParams>& sounded, const GlottalPulseParams* p, int n, bool) {
    ++calls;
    sounded.insert(sounded.end(), p, p + n);
    // Two frames make 1920 records, so the doubled list has 1920 too many, and these are the ones
    // counted as dropped.
    if (calls == 2) sounded.insert(sounded.end(), p, p + n);  // twice as many as given
    if (calls == 3)
      for (int i = 0; i < n; ++i) sounded[static_cast<std::size_t>(i)].ta = 2.0f;  // ta beyond 1 - te
    if (calls == 4) sounded.clear();                                               // none: the samples wait
  });
  BufferList out;
  // The first call makes only 1440 records because of the short first frame, so the faults start
  // with the second, where the counts are round.
  for (int i = 0; i < 4; ++i) f.source.render(out, framesOf(2, 200.0f, 1.0f, true, false), nullptr);
  EXPECT_EQ(f.source.diagnostics().droppedRecords, 1920);
  EXPECT_EQ(f.source.diagnostics().rejectedSamples, 1920);
  // The samples the fourth call held back stay queued: the default callback
  // returns only the fifth call's records, which pair with the oldest
  // waiting samples, so the stream ends 1920 synthesis samples (two output
  // blocks) short.
  f.source.setPulseCallback(nullptr);
  f.source.render(out, framesOf(2, 200.0f, 1.0f, true, true), nullptr);
  // The list has gathered blocks over all five calls: ten frames in, less the two blocks lost.
  EXPECT_EQ(out.size(), 8u);
}

TEST(LfGlottalSource, AllocatesNothingAfterWarmUp) {
  for (bool glide : {false, true}) {
    SCOPED_TRACE(glide);
    Fixture f;
    BufferList out;
    std::vector<double> phases;
    ExcitationFrameList frames = framesOf(2, 180.0f, 0.7f, true, false);
    // The first renders let the queues and vectors grow to their working size; the counter is
    // created only afterwards. Clearing `phases` keeps its capacity.
    for (int i = 0; i < 8; ++i) {
      releaseBuffers(out);
      f.source.render(out, frames, &phases);
      phases.clear();
    }
    test::ScopedAllocationCounter counter;
    for (int i = 0; i < 1000; ++i) {
      // The glide takes f0 from 90 to 289 and shape from 0.05 to 4.95, so a changing voice must
      // not allocate either.
      if (glide)
        for (ExcitationFrame& frame : frames.frames) frame.f0 = 90.0f + i % 200, frame.shape = 0.05f + (i % 50) * 0.1f;
      // Blocks go back to the pool before the next render; holding on to them would run the pool
      // dry and raise its overflow count.
      releaseBuffers(out);
      f.source.render(out, frames, &phases);
      phases.clear();
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(f.pool->overflowCount(), 0);
  }
}

}  // namespace
}  // namespace morvanta

namespace morvanta {
namespace {

TEST(LfGlottalSourceDeathTest, NeedsATableRowAndNoRenderAfterTheEnd) {
  GlottalParamsNode empty(nullptr);
  // A table with no rows leaves nothing to take a pulse from, so the constructor itself must
  // refuse it.
  empty.setTable(true, 0.005f, 0, std::make_shared<const std::vector<float>>());
  EXPECT_DEATH(LfGlottalSource(nullptr, &empty, makeBufferPool(240), 240, 48000, 1.0f), "at least one row");

  auto params = builtinGlottalParams(nullptr);
  LfGlottalSource source(nullptr, params.get(), makeBufferPool(240), 240, 48000, 1.0f);
  BufferList out;
  source.render(out, test::framesOf(2, 200.0f, 1.0f, true, true), nullptr);
  // The empty pattern matches any message, so only the death itself is checked. It happens in a
  // child process, and the source here stays as it was.
  EXPECT_DEATH(source.render(out, test::framesOf(1, 200.0f, 1.0f, true, false), nullptr), "");
  source.reset();
  // Without this, the two blocks of the first stream would still be counted. One frame after the
  // reset makes only 480 synthesis samples, too few for a block.
  releaseBuffers(out);
  source.render(out, test::framesOf(1, 200.0f, 1.0f, true, false), nullptr);
  EXPECT_EQ(out.size(), 0u);
}

}  // namespace
}  // namespace morvanta
