/*
 * Feeds an advice monitor one tick at a time and checks which advice codes reach its handler. The
 * fixture keeps the map state, the received codes and a millisecond clock that the helpers advance
 * by 16 per tick. Level and pitch advice are driven with steady inputs, glitch advice with
 * underrun and restart times set relative to that clock. Tests that need a clean history per case
 * build their own monitor instead of using the fixture's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processor/SampleSetNode.h"
#include "processor/VoiceMapStateNode.h"
#include "processor/services/InputAdviceMonitor.h"

namespace morvanta {
namespace {

// Builds a sample set whose pitch statistics span the given range. For (55, 67) the five values
// are 55, 55, 61, 67, 67; a NaN bound also makes the middle value NaN.
std::unique_ptr<SampleSetNode> setWithRange(float q10, float q90) {
  auto point = std::make_unique<PointSourceNode>(std::vector<float>(128, 0.0f), std::vector<float>(4, 0.0f));
  return std::make_unique<SampleSetNode>(std::vector<const PointSourceNode*>{point.get()}, std::vector<float>(128),
                                         PitchStats{q10, q10, (q10 + q90) / 2, q90, q90});
}

// The monitor with a recorded advice list and a clock in milliseconds.
class InputAdviceTest : public ::testing::Test {
 protected:
  InputAdviceTest() {
    monitor.setHandler([this](int code) { advice.push_back(code); });
  }

  // The clock moves after the monitor has seen it, so the first tick runs at the current time and
  // 400 ticks cover 6400 ms.
  void tick(int count, const AdviceInputs& inputs) {
    for (int i = 0; i < count; ++i) {
      monitor.tick(inputs, state, now);
      now += 16;
    }
  }

  // Steady singing with no engine data: workerRunning and the two time stamps keep their defaults,
  // and a test that needs them sets them itself.
  static AdviceInputs voiced(double note = 60.0, float meter = 0.5f) {
    AdviceInputs inputs;
    inputs.voicing = 1.0;
    inputs.note = note;
    inputs.meter = meter;
    return inputs;
  }

  VoiceMapStateNode state;
  InputAdviceMonitor monitor;
  std::vector<int> advice;
  // Starts far enough from 0 that now - 5 and now - 100000 do not wrap; the wrap has a test of its
  // own.
  std::uint32_t now = 1000000;
};

// Nine loud values among the last 180 still bring the low-level advice, and ten are enough to
// prevent it. The clock stands still in this loop, so it is the number of ticks that makes the
// advice due, not the time passed.
TEST_F(InputAdviceTest, LowLevelAdviceHasItsBoundaryAtTenLoudValues) {
  for (const int loud : {9, 10, 11}) {
    SCOPED_TRACE(loud);
    InputAdviceMonitor fresh;
    std::vector<int> got;
    fresh.setHandler([&](int code) { got.push_back(code); });
    // 121 quiet ticks first, so that the 301st tick holds the last 180 values.
    for (int t = 0; t < 302; ++t) {
      // With loud = 9 the loud ticks are t = 122 to 130; the other ticks stay at 0.01.
      const bool isLoud = t >= 302 - 180 && t < 302 - 180 + loud;
      fresh.tick(voiced(60.0, isLoud ? 0.05f : 0.01f), state, now);
    }
    EXPECT_EQ(got, loud == 9 ? std::vector<int>{adviceLowLevel} : std::vector<int>{});
  }
}

TEST_F(InputAdviceTest, NothingIsAdvisedBeforeThreeHundredOneTicks) {
  tick(300, voiced(60.0, 0.0f));
  EXPECT_TRUE(advice.empty());
  tick(2, voiced(60.0, 0.0f));
  EXPECT_EQ(advice, std::vector<int>{adviceLowLevel});
  // Giving the advice empties the collected level values, so the next one needs fresh evidence.
  EXPECT_EQ(monitor.levelEntries(), 0u);
}

TEST_F(InputAdviceTest, WithoutSampleSetsEveryPitchEntryIsZero) {
  state.addSource(std::make_unique<PointSourceNode>(std::vector<float>(128), std::vector<float>(4)));
  for (const double note : {0.0, 20.0, 127.0}) EXPECT_EQ(InputAdviceMonitor::pitchEvidence(note, state), 0);
  // Note 10 for 400 ticks is well past the point where a too-low note is reported when sample sets
  // exist; a lone point source supplies no range to compare with.
  tick(400, voiced(10.0));
  EXPECT_TRUE(advice.empty());
}

// The ranges 55 to 67 and 60 to 72 overlap, and a note counts only if it is outside both by more
// than 4 semitones. The limits are therefore 55 - 4 = 51 and 72 + 4 = 76.
TEST_F(InputAdviceTest, PitchAdviceAndItsQuietTime) {
  state.addSource(setWithRange(55, 67));
  state.addSource(setWithRange(60, 72));
  struct Case {
    double note;
    int code;
  };
  for (const Case c : {Case{40.0, adviceInputTooLow}, Case{90.0, adviceInputTooHigh}}) {
    SCOPED_TRACE(c.note);
    InputAdviceMonitor fresh;
    std::vector<int> got;
    fresh.setHandler([&](int code) { got.push_back(code); });
    for (int t = 0; t < 301; ++t) fresh.tick(voiced(c.note), state, now);
    EXPECT_TRUE(got.empty());
    fresh.tick(voiced(c.note), state, now);
    EXPECT_EQ(got, std::vector<int>{c.code});
    // After the advice on tick 302 the next 300 ticks stay silent although the note is still
    // wrong, and the 301st repeats the code.
    for (int t = 0; t < 300; ++t) fresh.tick(voiced(c.note), state, now);
    EXPECT_EQ(got.size(), 1u);
    fresh.tick(voiced(c.note), state, now);
    EXPECT_EQ(got, (std::vector<int>{c.code, c.code}));
  }
  // Inside 4 semitones of a range, and between the ranges: no evidence.
  EXPECT_EQ(InputAdviceMonitor::pitchEvidence(51.5, state), 0);
  EXPECT_EQ(InputAdviceMonitor::pitchEvidence(76.0, state), 0);
  // 51.5 is more than 4 below the second set but not the first, so it gave 0; 50.9 is below both
  // limits. At the top, 76.0 itself still counts as inside.
  EXPECT_EQ(InputAdviceMonitor::pitchEvidence(50.9, state), -1);
  EXPECT_EQ(InputAdviceMonitor::pitchEvidence(76.1, state), 1);
}

TEST_F(InputAdviceTest, NonFiniteNotesAndStatisticsNeverCount) {
  state.addSource(setWithRange(55, 67));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(InputAdviceMonitor::pitchEvidence(-inf, state), 0);
  EXPECT_EQ(InputAdviceMonitor::pitchEvidence(std::nan(""), state), 0);
  // A set with broken statistics is left out: the other one decides alone.
  state.addSource(setWithRange(std::numeric_limits<float>::quiet_NaN(), 10));
  // Note 40 lies below 55 - 4 = 51. Had the broken set's upper value of 10 been used, 40 would not
  // have been too low for it and the answer would differ.
  EXPECT_EQ(InputAdviceMonitor::pitchEvidence(40.0, state), -1);
  tick(400, voiced(-inf));
  tick(10, voiced(60.0, std::numeric_limits<float>::quiet_NaN()));
  AdviceInputs broken = voiced();
  broken.voicing = std::nan("");
  tick(10, broken);
  // A smoothed value that once took in a NaN would stay NaN, so a single bad input could silence
  // or distort later advice.
  EXPECT_TRUE(std::isfinite(monitor.smoothedVoicing()));
  EXPECT_TRUE(advice.empty());
}

// Adds engine timing to the fixture. The last underrun and restart persist between ticks, as a
// real engine keeps reporting its latest ones, and both start out unset.
class GlitchAdviceTest : public InputAdviceTest {
 protected:
  // One tick with the engine running; `underrun` puts an underrun just now.
  void engineTick(bool underrun, double voicing = 1.0) {
    if (underrun) lastUnderrun = now - 5;
    AdviceInputs inputs = voiced();
    inputs.voicing = voicing;
    inputs.workerRunning = true;
    inputs.lastUnderrunMs = lastUnderrun;
    inputs.lastRestartMs = lastRestart;
    monitor.tick(inputs, state, now);
    now += 16;
  }
  // A burst of underruns: 3 ticks, then quiet.
  void run(int ticks, std::initializer_list<int> burstsAt, double voicing = 1.0) {
    // Burst positions count from the start of each call, not from the start of the test. A burst
    // at 50 renews the underrun time on ticks 50, 51 and 52.
    for (int t = 0; t < ticks; ++t) {
      bool underrun = false;
      for (const int at : burstsAt) underrun = underrun || (t >= at && t < at + 3);
      engineTick(underrun, voicing);
    }
  }

  std::optional<std::uint32_t> lastUnderrun;
  std::optional<std::uint32_t> lastRestart;
};

TEST_F(GlitchAdviceTest, TwoBurstsWhileSingingGiveGlitchAdvice) {
  // Two bursts suffice, and the advice arrives with the 301st tick. The entries are cleared
  // afterwards, so the same bursts cannot be reported twice.
  run(301, {50, 150});
  EXPECT_EQ(advice, std::vector<int>{adviceGlitches});
  EXPECT_EQ(monitor.glitchEntries(), 0u);
}

TEST_F(GlitchAdviceTest, OneBurstOrSilenceGivesNone) {
  // The three underrun ticks of one burst must count as a single glitch, or this run would look
  // like several.
  run(400, {100});
  EXPECT_TRUE(advice.empty());
  GlitchAdviceTest::advice.clear();
  InputAdviceMonitor& m = monitor;
  m.chainBuilt();
  run(400, {20, 120, 220}, 0.2);  // the singer is not voiced often enough
  EXPECT_TRUE(advice.empty());
}

TEST_F(GlitchAdviceTest, UnderrunsRightAfterAChainBuildNeverCount) {
  lastRestart = now;
  // The last underrun tick is t = 72, which is 72 * 16 = 1152 ms after the build.
  run(100, {10, 40, 70});  // all within 2000 ms of the build
  // Moving the restart far back puts the old underrun outside the 2000 ms. It must still not count
  // later, and the 250 quiet ticks bring the total to 350, past the 301 at which advice can come.
  lastRestart = now - 100000;
  run(250, {});
  EXPECT_TRUE(advice.empty());
}

TEST_F(GlitchAdviceTest, TheMillisecondCounterWrapsWithoutAFalseGlitch) {
  // 256 ms before the 32-bit counter wraps, so it reads 0 after 16 ticks. The last underrun is
  // then at 0xFFFFFF1B, and unsigned subtraction gives its true age of 229 ms, where a plain
  // comparison would place it in the future.
  now = 0xFFFFFF00u;
  run(5, {0});  // one burst just before the wrap
  run(400, {});
  EXPECT_TRUE(advice.empty());
  // With no underrun ever and a counter near 0 nothing counts either.
  InputAdviceMonitor fresh;
  std::vector<int> got;
  fresh.setHandler([&](int code) { got.push_back(code); });
  AdviceInputs inputs = voiced();
  // The underrun time stays unset. If a missing one were read as time 0, the first ticks would
  // seem to follow an underrun.
  inputs.workerRunning = true;
  for (std::uint32_t t = 0; t < 400; ++t) fresh.tick(inputs, state, t * 16u);
  EXPECT_TRUE(got.empty());
}

TEST_F(GlitchAdviceTest, GlitchAndPitchAdviceCanComeInOneTick) {
  state.addSource(setWithRange(55, 67));
  // Low pitch throughout; the second burst of underruns comes on tick 302,
  // when the pitch advice is due as well: both see the tick count of 301.
  for (int t = 0; t < 302; ++t) {
    const bool underrun = (t >= 200 && t < 203) || t == 301;
    if (underrun) lastUnderrun = now - 5;
    AdviceInputs inputs = voiced(40.0);
    inputs.workerRunning = true;
    inputs.lastUnderrunMs = lastUnderrun;
    monitor.tick(inputs, state, now);
    now += 16;
  }
  // The order is part of the contract: glitch advice is delivered before pitch advice within a
  // tick.
  EXPECT_EQ(advice, (std::vector<int>{adviceGlitches, adviceInputTooLow}));
}

TEST_F(InputAdviceTest, WithoutAHandlerNothingIsCalled) {
  InputAdviceMonitor silent;
  AdviceInputs inputs = voiced(60.0, 0.0f);
  for (int t = 0; t < 700; ++t) silent.tick(inputs, state, static_cast<std::uint32_t>(t));
  // A meter of 0 makes low-level advice due by tick 302. A count below 700 shows that it started
  // over even though there was no handler.
  EXPECT_LT(silent.adviceTicks(), 700);  // advice was due, and nobody was called
}

}  // namespace
}  // namespace morvanta
