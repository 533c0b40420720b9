/*
 * Checks the chain's signal arithmetic against values worked out by hand or from the textbook
 * formulas: filter coefficients, latency, pitch shift, running averages, levelling and gate, and
 * the choice of chain options. Most of it is plain functions, but ChainLevelling carries state
 * from call to call. Its levelInput stores a gain for each sample and restoreOutput takes them
 * back in the same order, so the order of calls matters in those tests.
 */
#include "processor/ChainDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "processor/ChainOptions.h"

namespace morvanta {
namespace {

TEST(ChainDspTest, TheHighPassSectionsUseTheRatesPrewarpedCorner) {
  const auto sections = inputHighPassSections(44100.0);
  // 188.49556 is 60 times pi, so k is tan(pi * 60 / rate), the prewarped value for a 60 Hz corner.
  const float k = std::tan(188.49556f / 44100.0f);
  for (int i = 0; i < 3; ++i) {
    // The three Q values of a sixth-order Butterworth filter, from the cosines of 15, 45 and 75
    // degrees: about 0.518, 0.707 and 1.932. The sections must come in this order.
    const float q = static_cast<float>(1.0 / (2.0 * std::cos((2 * i + 1) * M_PI / 12.0)));
    const float n = 1.0f / (1.0f + k / q + k * k);
    // Each section holds b0, b1, b2, a1, a2, already divided by a0.
    const auto& s = sections[static_cast<std::size_t>(i)];
    EXPECT_FLOAT_EQ(s[0], n);
    EXPECT_FLOAT_EQ(s[1], -2.0f * n);
    EXPECT_FLOAT_EQ(s[2], n);
    EXPECT_FLOAT_EQ(s[3], 2.0f * (k * k - 1.0f) * n);
    EXPECT_FLOAT_EQ(s[4], (1.0f - k / q + k * k) * n);
  }
  // A high-pass: no gain at DC, unity at half the rate.
  for (const auto& s : sections) {
    // The transfer function at z = 1, where the numerator is n - 2n + n = 0. The next line takes z
    // = -1, where numerator and denominator are both 4n.
    EXPECT_NEAR((s[0] + s[1] + s[2]) / (1.0f + s[3] + s[4]), 0.0f, 1e-6f);
    EXPECT_NEAR((s[0] - s[1] + s[2]) / (1.0f - s[3] + s[4]), 1.0f, 1e-4f);
  }
}

TEST(ChainDspTest, LatencyConvertsTheEnginesDelayToTheHostRate) {
  // 64 samples at 48000 Hz are 58.8 at 44100 Hz; with 3 and 5 added that is 66.8, cut to 66. In
  // the next row 1008 - 240 + 2 + 2 = 772.
  EXPECT_EQ(chainLatency(3, 5, 64, 0, 44100.0), 66);
  EXPECT_EQ(chainLatency(2, 2, 1008, 240, 48000.0), 772);
  EXPECT_EQ(chainLatency(0, 0, 16, 16, 96000.0), 0);
}

TEST(ChainDspTest, PitchShiftAndTheInputAverages) {
  float value = 220.0f;
  bool logarithmic = false;
  double note = 0.0;
  ASSERT_TRUE(shiftPitch(value, logarithmic, 12.0, note));
  EXPECT_NEAR(value, 440.0f, 1e-3f);
  EXPECT_NEAR(note, 69.0, 1e-9);

  value = std::log(220.0f);
  logarithmic = true;
  ASSERT_TRUE(shiftPitch(value, logarithmic, 12.0, note));
  EXPECT_NEAR(value, 440.0f, 1e-3f);
  // The value is now in Hz, so the flag must be cleared, or a later step would take the
  // exponential a second time.
  EXPECT_FALSE(logarithmic);

  for (float bad : {0.0f, -5.0f, NAN, INFINITY}) {
    float v = bad;
    bool lg = false;
    EXPECT_FALSE(shiftPitch(v, lg, 0.0, note)) << bad;
  }

  double voicing = 0.0;
  double average = 0.0;
  // Each update keeps 90 % of the old average and adds 10 % of the new value: 0.1 and 6.9 after a
  // voiced frame, then 0.1 * 0.9 = 0.09 for voicing after an unvoiced one.
  updateInputAverages(voicing, average, true, 69.0);
  EXPECT_NEAR(voicing, 0.1, 1e-6);
  EXPECT_NEAR(average, 6.9, 1e-6);
  updateInputAverages(voicing, average, false, 69.0);
  EXPECT_NEAR(voicing, 0.09, 1e-6);
}

TEST(ChainDspTest, LevellingApproachesItsTargetAndIsUndoneSampleBySample) {
  ChainLevelling levelling;
  std::vector<float> samples(2000, 0.1f);
  levelling.levelInput(samples.data(), static_cast<int>(samples.size()));
  // With the start estimate 0.8 the gain goes to 0.5 / 0.8 = 0.625, 1 % a sample.
  EXPECT_NEAR(levelling.levelGain(), 0.625f, 1e-4f);
  // The gain moves before it is applied: from 1 it becomes 0.99 * 1 + 0.01 * 0.625 = 0.99625 for
  // the very first sample.
  EXPECT_NEAR(samples[0], 0.1f * (0.99f + 0.00625f), 1e-7f);
  EXPECT_EQ(levelling.pendingGains(), 2000u);

  // Engine output aligned with the levelled input comes back at the input's level.
  float restored = 0.0f;
  for (float s : samples) restored = levelling.restoreOutput(s);
  // restoreOutput also applies the gate, so dividing by it leaves the levelling alone: 0.0625 /
  // 0.625 = 0.1.
  EXPECT_NEAR(restored / levelling.gate(), 0.1f, 1e-6f);
  EXPECT_EQ(levelling.pendingGains(), 0u);
  // More output than input: the last gain stands in.
  EXPECT_TRUE(std::isfinite(levelling.restoreOutput(0.3f)));

  // A silent input estimate gives the largest gain, not a division by zero.
  ChainLevelling quiet;
  for (int i = 0; i < 1000; ++i) quiet.noteVoicedFrame();  // estimate follows the zero peak down
  std::vector<float> more(3000, 0.0f);
  quiet.levelInput(more.data(), static_cast<int>(more.size()));
  EXPECT_LE(quiet.levelGain(), ChainLevelling::kMaxGain + 1e-4f);
  EXPECT_GT(quiet.levelGain(), 2.9f);
}

TEST(ChainDspTest, TheGateClosesBelowOneHundredthAndOpensAboveTwo) {
  ChainLevelling levelling;
  float out = 1.0f;
  for (int i = 0; i < 5000; ++i) out = levelling.restoreOutput(0.005f);
  EXPECT_LT(levelling.gate(), 0.01f);
  for (int i = 0; i < 5000; ++i) out = levelling.restoreOutput(0.5f);
  EXPECT_GT(levelling.gate(), 0.99f);
  EXPECT_TRUE(std::isfinite(out));
  // The gate is open here, so the exact zero comes from the handling of NaN and not from the gate.
  EXPECT_EQ(levelling.restoreOutput(NAN), 0.0f);
}

TEST(ChainOptionsTest, EachOptionPicksItsStreamVariantsEngineAndCycle) {
  const struct {
    const char* option;
    bool realtime;
    bool nonRealtime;
    const char* built;
    int pitch, encoder, synth, engine, cycle;
  } cases[] = {
      {"Lowest Latency", true, false, "Lowest Latency", 0, 0, 0, 1, 16},
      {"Lower Latency", true, false, "Lower Latency", 0, 0, 0, 0, 16},
      {"Higher Quality", true, false, "Higher Quality", 0, 0, -1, 0, 16},
      {"Highest Quality", true, false, "Highest Quality", -1, -1, -1, 0, 16},
      {"lowest latency", true, false, "lowest latency", -1, -1, -1, 0, 16},
      {"Lowest Latency", false, false, "Highest Quality", -1, -1, -1, 0, 1200},
      {"Lowest Latency", true, true, "Lowest Latency", 0, 0, 0, 1, 1200},
  };
  // Names are matched with their case: "lowest latency" keeps its text but gets -1 for every
  // variant. Without realtime the option becomes "Highest Quality". The cycle is 16 only for live
  // realtime use, otherwise a fortieth of a second, 48000 / 40 = 1200.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const ChainOptions o = chainOptionsFor(c.option, c.realtime, c.nonRealtime, 48000.0);
    EXPECT_EQ(o.option, juce::String(c.built));
    EXPECT_EQ(o.pitchVariant, c.pitch);
    EXPECT_EQ(o.encoderVariant, c.encoder);
    EXPECT_EQ(o.synthesizerIndex, c.synth);
    EXPECT_EQ(o.engineChild, c.engine);
    EXPECT_EQ(o.cycleSize, c.cycle);
  }
  // 44100 / 40 is 1102.5, and the half sample is cut.
  EXPECT_EQ(chainOptionsFor("", false, false, 44100.0).cycleSize, 1102);
}

}  // namespace
}  // namespace morvanta
