// The processor driven offline as vp-render drives it, with the shipped
// model: without a voice the output is the input delayed by exactly the
// reported latency, bit for bit, on every rate, block size, option and
// mode; with a generated voice it is the model's voice, finite and
// repeatable.

#include <gtest/gtest.h>

#include <cmath>

#include "processor/AudioBlockPath.h"
#include "processor/ChainOptions.h"
#include "tools/vp-render/ProcessorRender.h"
#include "voiceprocessor/ProcessorHarness.h"

namespace morvanta {
namespace {

ProcessorRenderSettings shippedSettings() {
  ProcessorRenderSettings settings;
  // The user location is an empty File, so the shipped model is the only one named.
  settings.model = ModelFileLocations{juce::File(), juce::File(MORVANTA_RESOURCES_DIR "/models/analytic.model")};
  return settings;
}

TEST(ProcessorRenderTest, WithoutAVoiceTheOutputIsTheInputDelayedByTheReportedLatency) {
  juce::StringArray options = latencyOptionTexts();
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    // 0.4 s of signal, for example 19200 samples at 48000 Hz. It has to be longer than the
    // reported latency, or no input would show up in the output to compare.
    const auto input = test::testSignal(static_cast<std::size_t>(rate * 0.4));
    for (const int block : {64, 128, 512, 1024}) {
      // Runs one step past the last option: the extra pass, o == options.size(), stands for
      // realtime latency switched off.
      for (int o = 0; o <= options.size(); ++o) {
        for (const bool nonRealtime : {false, true}) {
          ProcessorRenderSettings settings = shippedSettings();
          settings.rate = rate;
          settings.block = block;
          settings.realtimeLatency = o < options.size();
          // With realtime latency off, options[o] would be out of range. The text given instead is
          // deliberately not the expected one: the result must still name "Highest Quality", which
          // shows that the option is ignored then.
          settings.option = settings.realtimeLatency ? options[o] : juce::String("Lowest Latency");
          settings.nonRealtimeMode = nonRealtime;
          SCOPED_TRACE(juce::String(rate) + " Hz, block " + juce::String(block) + ", " +
                       (settings.realtimeLatency ? settings.option : juce::String("realtime latency off")) +
                       (nonRealtime ? ", nonrealtime" : ", realtime-cycle"));
          const ProcessorRenderResult result = renderThroughProcessor(input, settings);
          ASSERT_TRUE(result.ok) << result.error;
          ASSERT_LT(result.reported, static_cast<int>(input.size()));
          EXPECT_EQ(result.reported, result.preRoll + result.workerLatency);
          // The chain is built for the settings given.
          EXPECT_EQ(result.option, settings.realtimeLatency ? settings.option : juce::String("Highest Quality"));
          EXPECT_EQ(result.preRoll, preRollSamples(rate, block, settings.realtimeLatency, nonRealtime));
          // Compared as an optional, so output that is no delayed copy of the input fails as well
          // as a wrong delay.
          EXPECT_EQ(passThroughDelay(input, result.output), std::optional<int>(result.reported));
          EXPECT_EQ(result.underruns, 0);
        }
      }
    }
  }
}

// Log energy per 480-sample frame.
std::vector<double> logEnergy(const std::vector<float>& samples) {
  std::vector<double> frames;
  // A last frame shorter than 480 samples is dropped; 96000 samples give 200 frames.
  for (std::size_t at = 0; at + 480 <= samples.size(); at += 480) {
    // The small start value keeps the logarithm finite: a silent frame gives log(1e-10 / 480),
    // about -29.2, instead of minus infinity.
    double e = 1e-10;
    for (std::size_t i = at; i < at + 480; ++i) e += static_cast<double>(samples[i]) * samples[i];
    frames.push_back(std::log(e / 480.0));
  }
  return frames;
}

// The lag (in frames, 0 … maxLag) at which `b` follows `a` best.
int bestLag(const std::vector<double>& a, const std::vector<double>& b, int maxLag) {
  int best = 0;
  double bestScore = -1e300;
  for (int lag = 0; lag <= maxLag; ++lag) {
    double score = 0.0;
    for (std::size_t i = 0; i + static_cast<std::size_t>(lag) < b.size() && i < a.size(); ++i)
      score += a[i] * b[i + static_cast<std::size_t>(lag)];
    // The strict comparison keeps the smallest lag when scores are equal.
    if (score > bestScore) bestScore = score, best = lag;
  }
  return best;
}

// Tone bursts: 220 Hz with harmonics, 0.25 s on, 0.25 s off.
std::vector<float> toneBursts(double rate, double seconds) {
  std::vector<float> tone(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < tone.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    // The skipped samples keep the zero they were created with: t = 0.3 is silent, while t = 0.6
    // leaves 0.1 and sounds.
    if (std::fmod(t, 0.5) >= 0.25) continue;
    double v = 0.0;
    for (int h = 1; h <= 10; ++h) v += std::sin(2.0 * M_PI * 220.0 * h * t) / h;
    tone[i] = static_cast<float>(0.2 * v);
  }
  return tone;
}

TEST(ProcessorRenderTest, AGeneratedVoiceIsFiniteRepeatableAndFollowsTheInputAtTheReportedLatency) {
  const auto input = toneBursts(48000.0, 2.0);
  const auto inputEnvelope = logEnergy(input);
  ProcessorRenderSettings settings = shippedSettings();
  settings.rate = 48000.0;
  settings.block = 128;
  settings.generate = std::array<float, 3>{0.5f, 0.5f, 0.0f};
  for (const char* option : {"Lowest Latency", "Highest Quality"}) {
    SCOPED_TRACE(option);
    settings.option = option;
    // Set again in each pass, because the end of the previous pass leaves it true.
    settings.nonRealtimeMode = false;
    const ProcessorRenderResult first = renderThroughProcessor(input, settings);
    const ProcessorRenderResult second = renderThroughProcessor(input, settings);
    ASSERT_TRUE(first.ok && second.ok) << first.error << second.error;
    ASSERT_EQ(first.output.size(), input.size());
    EXPECT_EQ(first.output, second.output);
    double energy = 0.0;
    for (float v : first.output) {
      ASSERT_TRUE(std::isfinite(v));
      ASSERT_LE(std::abs(v), 1.0f);
      energy += static_cast<double>(v) * v;
    }
    // Over 96000 samples a sum of squares of 1 is an RMS of about 0.003, so this rules out a
    // silent or nearly silent output.
    EXPECT_GT(energy, 1.0);
    // Processed, not passed through.
    EXPECT_EQ(passThroughDelay(input, first.output), std::nullopt);
    // The bursts repeat every 0.5 s, which is 50 frames. Searching only up to 40 keeps the lag
    // within one period, so a later burst cannot be taken for the right one.
    const int lag = bestLag(inputEnvelope, logEnergy(first.output), 40);
    // The lag is only known in whole frames, hence the tolerance of one frame: a reported latency
    // of 5000 samples accepts lag 10 (4800) or 11 (5280), but not 12 (5760).
    EXPECT_NEAR(lag * 480, first.reported, 480) << "envelope lag " << lag << " frames";

    // The offline mode runs the worker on its own thread; the result is the same chain's.
    settings.nonRealtimeMode = true;
    // Unlike the two renders above, these two are not required to match bit for bit; their
    // difference is measured as noise against the signal.
    const ProcessorRenderResult offline = renderThroughProcessor(input, settings);
    const ProcessorRenderResult again = renderThroughProcessor(input, settings);
    ASSERT_TRUE(offline.ok && again.ok) << offline.error << again.error;
    double signal = 0.0, noise = 0.0;
    for (std::size_t i = 0; i < offline.output.size(); ++i) {
      ASSERT_TRUE(std::isfinite(offline.output[i]));
      signal += static_cast<double>(offline.output[i]) * offline.output[i];
      const double d = static_cast<double>(offline.output[i]) - again.output[i];
      noise += d * d;
    }
    EXPECT_GT(signal, 1.0);
    // 60 dB allows the difference at most a millionth of the signal's energy, for example 0.0001
    // for a signal of 100. The floor of 1e-30 avoids dividing by zero when both renders are
    // identical.
    EXPECT_GE(10.0 * std::log10(signal / std::max(noise, 1e-30)), 60.0);
  }
}

}  // namespace
}  // namespace morvanta
