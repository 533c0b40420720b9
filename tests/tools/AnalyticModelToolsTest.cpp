// make_model's committed files and the render tool, run as programs on real files.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/ops/VoiceModelNode.h"
#include "engine/tensor/numeric/Fft.h"
#include "engine/voice/LoadedVoiceModel.h"
#include "engine/voice/VoiceModelTools.h"
#include "processor/PredefinedVoices.h"
#include "processor/SampleSetNode.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "support/VoiceMeasures.h"

namespace morvanta {
namespace {

using test::runTool;
using test::ToolRun;

juce::File resources() { return juce::File(MORVANTA_RESOURCES_DIR); }

std::unique_ptr<LoadedVoiceModel> committedModel() {
  std::string error;
  auto model = LoadedVoiceModel::fromFile(
      resources().getChildFile("models/analytic.model").getFullPathName().toStdString(), &error);
  EXPECT_NE(model, nullptr) << error;
  return model;
}

bool hasWord(const juce::String& name, std::initializer_list<const char*> words) {
  juce::StringArray tokens;
  tokens.addTokens(name, " ", "");
  for (const char* w : words)
    if (tokens.contains(w)) return true;
  return false;
}

TEST(PredefinedVoices, TheCommittedBlockHoldsTheGeneratedVoicesInOrder) {
  auto model = committedModel();
  ASSERT_NE(model, nullptr);
  juce::MemoryBlock block;
  ASSERT_TRUE(resources().getChildFile("voices/predefined.bin").loadFileAsData(block));
  const PredefinedVoicesRead read = readPredefinedVoiceBlock(block.getData(), block.getSize());
  ASSERT_TRUE(read.result.wasOk()) << read.result.getErrorMessage();
  const auto& sources = read.library->sources();
  ASSERT_EQ(sources.size(), 40u);
  const auto names = predefinedVoiceNames();
  std::set<std::vector<float>> points;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const auto* set = dynamic_cast<const SampleSetNode*>(sources[i].get());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name, juce::String(names[i]));
    ASSERT_EQ(set->data.size(), 128u);
    ASSERT_EQ(set->points().size(), 8u);
    for (const auto& p : set->points()) {
      ASSERT_EQ(p->reducedData.size(), 4u);
      points.insert(p->reducedData);
    }
    if (hasWord(set->name, {"Male", "Baritone", "Tenor"})) {
      EXPECT_LT(set->data[0], 0.0f) << set->name;
    }
    if (hasWord(set->name, {"Female", "Soprano", "Alto", "Girly"})) {
      EXPECT_GT(set->data[0], 0.0f) << set->name;
    }
    EXPECT_GT(set->pitchStats.q90, set->pitchStats.q10) << set->name;
  }
  EXPECT_EQ(points.size(), 40u * 8u);  // every point distinct

  // The data is the generated voice of the table's (x, y, hue): recompute
  // one and compare.
  const auto* first = dynamic_cast<const SampleSetNode*>(sources[0].get());
  const GeneratedVoice again = computeGeneratedVoice(model->voiceModel(), 0.742f, 0.735f, 0.0f);
  for (int k = 0; k < 128; ++k)
    EXPECT_NEAR(first->data[static_cast<std::size_t>(k)], again.data[static_cast<std::size_t>(k)], 1e-6f);
}

TEST(GeneratedVoice, EqualInputsGiveEqualVoicesAndTheWarpFollowsX) {
  auto model = committedModel();
  ASSERT_NE(model, nullptr);
  const GeneratedVoice a = computeGeneratedVoice(model->voiceModel(), 0.3f, 0.4f, 0.2f);
  const GeneratedVoice b = computeGeneratedVoice(model->voiceModel(), 0.3f, 0.4f, 0.2f);
  EXPECT_EQ(a.data, b.data);
  EXPECT_EQ(a.reduced, b.reduced);
  EXPECT_NEAR(computeGeneratedVoice(model->voiceModel(), 0.0f, 0.5f, 0.0f).data[0], std::log(0.85f), 1e-5f);
  EXPECT_NEAR(computeGeneratedVoice(model->voiceModel(), 1.0f, 0.5f, 0.0f).data[0], std::log(1.18f), 1e-5f);
  EXPECT_FLOAT_EQ(a.data[3], 0.0f);  // no timbre pull
}

void writeWav(const juce::File& file, const std::vector<float>& samples, double rate) {
  file.deleteFile();
  auto stream = std::make_unique<juce::FileOutputStream>(file);
  ASSERT_TRUE(stream->openedOk());
  std::unique_ptr<juce::AudioFormatWriter> writer(
      juce::WavAudioFormat().createWriterFor(stream.get(), rate, 1, 32, {}, 0));
  ASSERT_NE(writer, nullptr);
  stream.release();
  const float* rows[1] = {samples.data()};
  ASSERT_TRUE(writer->writeFromFloatArrays(rows, 1, static_cast<int>(samples.size())));
}

std::vector<float> readWav(const juce::File& file, double& rate) {
  juce::AudioFormatManager formats;
  formats.registerBasicFormats();
  std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
  if (reader == nullptr) return {};
  rate = reader->sampleRate;
  juce::AudioBuffer<float> buffer(1, static_cast<int>(reader->lengthInSamples));
  reader->read(&buffer, 0, static_cast<int>(reader->lengthInSamples), 0, true, false);
  return {buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples()};
}

std::vector<float> sawtooth(double hz, double rate, int samples) {
  std::vector<float> x(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    const double phase = std::fmod(hz * i / rate, 1.0);
    x[static_cast<std::size_t>(i)] = static_cast<float>(0.3 * (2.0 * phase - 1.0));
  }
  return x;
}

// A sung vowel's stand-in: harmonics falling 12 dB per octave up to 6 kHz
// with a broad resonance near 700 Hz, fixed but irregular phases, and a
// 5 Hz vibrato of 30 cents, at RMS 0.1.
std::vector<float> vowelTone(double hz) {
  std::vector<float> x(72000);
  std::vector<double> phase(200);
  for (std::size_t h = 0; h < phase.size(); ++h) phase[h] = std::fmod(2.39996 * static_cast<double>(h * h), 2.0 * M_PI);
  double cycle = 0.0, sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    cycle += hz * std::exp2(0.025 * std::sin(2.0 * M_PI * 5.0 * t)) / 48000.0;
    double v = 0.0;
    for (int h = 1; h * hz < 6000.0 && h < 200; ++h) {
      const double f = h * hz, resonance = 1.0 + 3.0 / (1.0 + std::pow((f - 700.0) / 250.0, 2.0));
      v += resonance / (h * h) * std::sin(2.0 * M_PI * h * cycle + phase[static_cast<std::size_t>(h)]);
    }
    x[i] = static_cast<float>(v);
    sum += v * v;
  }
  const double scale = 0.1 / std::sqrt(sum / static_cast<double>(x.size()));
  for (float& v : x) v = static_cast<float>(v * scale);
  return x;
}

double rmsBetween(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to && i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The level must not depend on the pitch: a log-band envelope reads a
// harmonic spectrum lower the wider its harmonics lie apart (about 20 dB
// between 70 and 350 Hz), which the voiced level has to undo.
TEST(AnalyticModel, NeutralResynthesisKeepsTheLevelOfVoicedSoundsAtEveryPitch) {
  auto model = committedModel();
  ASSERT_NE(model, nullptr);
  for (const char* option : {"Highest Quality", "Lowest Latency"}) {
    double lowest = 1e9, highest = -1e9;
    for (double hz : {85.0, 120.0, 175.0, 250.0, 330.0, 520.0, 700.0}) {
      SCOPED_TRACE(std::string(option) + " at " + std::to_string(hz) + " Hz");
      const std::vector<float> in = vowelTone(hz);
      RenderSettings settings;
      settings.option = option;
      const RenderResult out = renderOffline(*model, in.data(), static_cast<int>(in.size()), settings);
      ASSERT_TRUE(out.ok);
      const double db = 20.0 * std::log10(rmsBetween(out.samples, 24000, 66000) / rmsBetween(in, 24000, 66000));
      EXPECT_LE(std::fabs(db), 8.0);
      lowest = std::min(lowest, db);
      highest = std::max(highest, db);
    }
    EXPECT_LE(highest - lowest, 6.0) << option;
  }
}

// Speech alternates voiced and unvoiced sounds. A neutral resynthesis of a
// vowel interrupted by quieter noise (like a fricative) must keep the noise's
// level (it is rendered unvoiced) and must not burst where voicing starts or
// stops: no 5 ms frame may come out far above the loudest input frame
// around it.
TEST(AnalyticModel, NeutralResynthesisStepsCleanlyBetweenVowelAndNoise) {
  auto model = committedModel();
  ASSERT_NE(model, nullptr);
  const std::vector<float> vowel = vowelTone(150.0);
  std::vector<float> in;
  std::uint32_t state = 99u;
  for (int segment = 0; segment < 4; ++segment) {
    in.insert(in.end(), vowel.begin() + 24000, vowel.begin() + 38400);
    for (int i = 0; i < 7200; ++i) {
      state = state * 1664525u + 1013904223u;
      in.push_back(static_cast<float>(0.1 * (static_cast<double>(state) / 4294967296.0 - 0.5)));
    }
  }
  const auto frameDb = [](const std::vector<float>& x, std::size_t frame) {
    return 20.0 * std::log10(rmsBetween(x, frame * 240, frame * 240 + 240) + 1e-9);
  };
  for (const char* option : {"Highest Quality", "Lowest Latency"}) {
    SCOPED_TRACE(option);
    RenderSettings settings;
    settings.option = option;
    const RenderResult out = renderOffline(*model, in.data(), static_cast<int>(in.size()), settings);
    ASSERT_TRUE(out.ok);
    double worst = -1e9;
    for (std::size_t f = 4; (f + 5) * 240 <= std::min(in.size(), out.samples.size()); ++f) {
      double around = -1e9;
      for (std::size_t g = f - 4; g <= f + 4; ++g) around = std::max(around, frameDb(in, g));
      worst = std::max(worst, frameDb(out.samples, f) - around);
    }
    EXPECT_LE(worst, 6.0);
    // The middle of each noise stretch.
    for (int segment = 0; segment < 4; ++segment) {
      const std::size_t from = static_cast<std::size_t>(segment) * 21600 + 14400 + 1800, to = from + 3600;
      EXPECT_LE(std::fabs(20.0 * std::log10(rmsBetween(out.samples, from, to) / rmsBetween(in, from, to))), 3.0)
          << "noise " << segment;
    }
  }
}

// A steady sung vowel: harmonics of f0 up to 6 kHz under resonances at
// 800, 1200 and 2800 Hz (an open vowel), at RMS 0.1.
std::vector<float> steadyVowel(double hz) {
  std::vector<float> x(72000);
  std::vector<std::pair<double, double>> harmonics;  // (frequency, amplitude)
  for (int h = 1; h * hz < 6000.0; ++h) {
    const double f = h * hz;
    double a = 0.0;
    for (const auto& [centre, width, gain] : {std::tuple{800.0, 120.0, 1.0}, std::tuple{1200.0, 150.0, 0.6},
                                              std::tuple{2800.0, 250.0, 0.2}})
      a += gain / (1.0 + std::pow((f - centre) / width, 2.0));
    harmonics.emplace_back(f, a + 0.02);
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = 0.0;
    for (std::size_t h = 0; h < harmonics.size(); ++h)
      v += harmonics[h].second * std::sin(2.0 * M_PI * harmonics[h].first * static_cast<double>(i) / 48000.0 +
                                          2.39996 * static_cast<double>(h * h));
    x[i] = static_cast<float>(v);
    sum += v * v;
  }
  const double scale = 0.1 / std::sqrt(sum / static_cast<double>(x.size()));
  for (float& v : x) v = static_cast<float>(v * scale);
  return x;
}

// A two-pole resonance, unit gain at 0 Hz, whose centre (Hz) may move per sample.
template <typename Centre>
void resonate(std::vector<float>& x, Centre centre, double bandwidth) {
  const double r = std::exp(-M_PI * bandwidth / 48000.0);
  double y1 = 0.0, y2 = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double a1 = -2.0 * r * std::cos(2.0 * M_PI * centre(i) / 48000.0), a2 = r * r;
    const double y = (1.0 + a1 + a2) * x[i] - a1 * y1 - a2 * y2;
    y2 = y1, y1 = y;
    x[i] = static_cast<float>(y);
  }
}

// 1 s of a pulse train at a steady f0 through F1 sweeping between 300 and
// 700 Hz `sweeps` times a second, F2 at 1500 Hz and F3 at 2500 Hz, RMS 0.1.
std::vector<float> sweptVowel(double f0, double sweeps) {
  std::vector<float> x(48000, 0.0f);
  double phase = 0.0;
  for (float& v : x) {
    phase += f0 / 48000.0;
    if (phase >= 1.0) phase -= 1.0, v = 1.0f;
  }
  resonate(
      x, [sweeps](std::size_t i) { return 500.0 - 200.0 * std::cos(2.0 * M_PI * sweeps * static_cast<double>(i) / 48000.0); },
      80.0);
  resonate(x, [](std::size_t) { return 1500.0; }, 100.0);
  resonate(x, [](std::size_t) { return 2500.0; }, 120.0);
  const double scale = 0.1 / rmsBetween(x, 0, x.size());
  for (float& v : x) v = static_cast<float>(v * scale);
  return x;
}

// The strongest power (dB) within ±2 % of `hz` in a Hann-windowed 8192-point
// stretch from sample `from`.
double harmonicDb(const std::vector<float>& x, std::size_t from, double hz) {
  constexpr int kLength = 8192;
  double best = 0.0;
  for (double f = hz * 0.98; f <= hz * 1.02; f += 2.0) {
    double re = 0.0, im = 0.0;
    for (int i = 0; i < kLength; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kLength);
      const double v = w * x[from + static_cast<std::size_t>(i)];
      re += v * std::cos(2.0 * M_PI * f * i / 48000.0);
      im -= v * std::sin(2.0 * M_PI * f * i / 48000.0);
    }
    best = std::max(best, re * re + im * im);
  }
  return 10.0 * std::log10(best + 1e-30);
}

// Above about 200 Hz the envelope bands resolve a voice's harmonics, so the
// analysed envelope holds a comb: peaks at the harmonics, valleys between.
// An octave down, every second harmonic of the new pitch lies in a valley;
// unless the comb is smoothed out of the envelope, those harmonics come out
// tens of dB weak and the output's period stays the input's.
TEST(AnalyticModel, AnOctaveDownHalvesThePitchOfHighVoicesWithoutTheirHarmonicComb) {
  auto model = committedModel();
  ASSERT_NE(model, nullptr);
  for (const char* option : {"Highest Quality", "Lowest Latency"}) {
    for (double hz : {330.0, 523.0, 660.0}) {
      SCOPED_TRACE(std::string(option) + " at " + std::to_string(hz) + " Hz");
      const std::vector<float> in = steadyVowel(hz);
      RenderSettings settings;
      settings.option = option;
      settings.shift = -12;
      const RenderResult out = renderOffline(*model, in.data(), static_cast<int>(in.size()), settings);
      ASSERT_TRUE(out.ok);
      const double f0 = test::medianVoiced(test::yinPitch(out.samples, 48000.0));
      EXPECT_NEAR(f0, hz / 2.0, 0.03 * hz / 2.0);
      // The new odd harmonics (between the input's) against the mean of
      // their even neighbours (on the input's), up to 3 kHz.
      double worst = 0.0;
      for (int k = 3; k * hz / 2.0 < 3000.0; k += 2) {
        const double odd = harmonicDb(out.samples, 24000, k * hz / 2.0);
        const double even = 0.5 * (harmonicDb(out.samples, 24000, (k - 1) * hz / 2.0) +
                                   harmonicDb(out.samples, 24000, (k + 1) * hz / 2.0));
        worst = std::max(worst, even - odd);
      }
      EXPECT_LE(worst, 10.0);
    }
  }
}

// A moving envelope must not move the pitch. A filter that takes the phase
// of each frame's own envelope turns a harmonic's phase as a formant passes
// it; turning steadily, the harmonic leaves h·f0 and the output's period
// drifts (up to 15 cents, and stretches a pitch detector calls unvoiced, on
// these low voices).
TEST(AnalyticModel, NeutralResynthesisKeepsThePitchWhileAFormantSweeps) {
  auto model = committedModel();
  ASSERT_NE(model, nullptr);
  for (const auto& [f0, sweeps] : {std::pair{85.0, 6.0}, std::pair{110.0, 6.0}, std::pair{110.0, 10.0},
                                   std::pair{150.0, 6.0}, std::pair{220.0, 6.0}}) {
    const std::vector<float> in = sweptVowel(f0, sweeps);
    for (const char* option : {"Highest Quality", "Lowest Latency"}) {
      SCOPED_TRACE(std::string(option) + " at " + std::to_string(f0) + " Hz, " + std::to_string(sweeps) + " sweeps/s");
      RenderSettings settings;
      settings.option = option;
      const RenderResult out = renderOffline(*model, in.data(), static_cast<int>(in.size()), settings);
      ASSERT_TRUE(out.ok);
      const std::vector<float> pitch = test::yinPitch(out.samples, 48000.0);
      int frames = 0, voiced = 0;
      double worst = 0.0;
      // The middle 0.8 s, away from the stream's edges.
      for (std::size_t f = 20; f + 20 < pitch.size(); ++f, ++frames) {
        if (pitch[f] <= 0.0f) continue;
        ++voiced;
        worst = std::max(worst, std::fabs(1200.0 * std::log2(pitch[f] / f0)));
      }
      EXPECT_EQ(voiced, frames);
      EXPECT_LE(worst, 10.0);
    }
  }
}

// `length` samples at 48 kHz of the harmonics of `hz` below `topHz`,
// falling as 1/h with irregular phases, times `gain`.
std::vector<float> harmonicSeries(double hz, double topHz, std::size_t length, double gain) {
  std::vector<float> x(length);
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = 0.0;
    for (int h = 1; h * hz < topHz; ++h)
      v += std::sin(2.0 * M_PI * h * hz * static_cast<double>(i) / 48000.0 + 2.39996 * h * h) / h;
    x[i] = static_cast<float>(gain * v);
  }
  return x;
}

// A breathy vowel or a voiced fricative: harmonics of `hz` up to 3 kHz
// (irregular phases) and, 10 dB below them, noise above 4.5 kHz; RMS 0.1.
std::vector<float> breathyVowel(double hz) {
  constexpr int kLength = 1 << 16;
  std::vector<float> noise(kLength);
  std::uint32_t state = 7u;
  for (float& v : noise) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<double>(state) / 4294967296.0 - 0.5);
  }
  realFft(kLength, 1, noise.data());
  noise[0] = noise[1] = 0.0f;
  for (int k = 1; k < kLength / 2; ++k)
    if (k * 48000.0 / kLength < 4500.0) noise[static_cast<std::size_t>(2 * k)] = noise[static_cast<std::size_t>(2 * k + 1)] = 0.0f;
  realFft(kLength, -1, noise.data());
  const std::vector<float> harmonic = harmonicSeries(hz, 3000.0, kLength, 1.0);
  const double noiseScale = std::pow(10.0, -10.0 / 20.0) * rmsBetween(harmonic, 0, kLength) / rmsBetween(noise, 0, kLength);
  std::vector<float> x(kLength);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = harmonic[i] + static_cast<float>(noiseScale) * noise[i];
  const double scale = 0.1 / rmsBetween(x, 0, kLength);
  for (float& v : x) v = static_cast<float>(v * scale);
  return x;
}

// The part of x[from, from + 32768) between lo and hi Hz.
std::vector<float> bandOf(const std::vector<float>& x, std::size_t from, double lo, double hi) {
  constexpr int kLength = 1 << 15;
  std::vector<float> y(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(from) + kLength);
  realFft(kLength, 1, y.data());
  y[0] = y[1] = 0.0f;
  for (int k = 1; k < kLength / 2; ++k) {
    const double hz = k * 48000.0 / kLength;
    if (hz < lo || hz >= hi) y[static_cast<std::size_t>(2 * k)] = y[static_cast<std::size_t>(2 * k + 1)] = 0.0f;
  }
  realFft(kLength, -1, y.data());
  for (float& v : y) v *= 2.0f / kLength;
  return y;
}

// The best normalised correlation of a signal with itself one period later
// (periods within ±1 % of `period` samples): 1 for a periodic signal, near 0
// for noise.
double periodicity(const std::vector<float>& y, double period) {
  double best = -1.0;
  for (int lag = static_cast<int>(std::floor(period * 0.99)); lag <= static_cast<int>(std::ceil(period * 1.01)); ++lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::size_t i = 0; i + static_cast<std::size_t>(lag) < y.size(); ++i) {
      const double a = y[i], b = y[i + static_cast<std::size_t>(lag)];
      xy += a * b, xx += a * a, yy += b * b;
    }
    best = std::max(best, xy / std::sqrt(std::max(1e-30, xx * yy)));
  }
  return best;
}

// Voiced sounds are periodic at the bottom and noisy at the top. A voiced
// frame rendered as harmonics up to the top of the spectrum sounds buzzy,
// and a pitch detector then calls periodic what the input had as breath or
// frication: the upper band must come out as noise of the input's power,
// the lower band still periodic.
TEST(AnalyticModel, NeutralResynthesisRendersTheUpperBandOfVoicedSoundsAsNoise) {
  auto model = committedModel();
  ASSERT_NE(model, nullptr);
  for (const char* option : {"Highest Quality", "Lowest Latency"}) {
    for (double hz : {110.0, 150.0, 240.0}) {
      SCOPED_TRACE(std::string(option) + " at " + std::to_string(hz) + " Hz");
      const std::vector<float> in = breathyVowel(hz);
      RenderSettings settings;
      settings.option = option;
      const RenderResult out = renderOffline(*model, in.data(), static_cast<int>(in.size()), settings);
      ASSERT_TRUE(out.ok);
      ASSERT_GE(out.samples.size(), 24000u + 32768u);
      const double period = 48000.0 / hz;
      EXPECT_GE(periodicity(bandOf(out.samples, 24000, 100.0, 2500.0), period), 0.8) << "rendered voiced";
      EXPECT_LE(periodicity(bandOf(out.samples, 24000, 8500.0, 14000.0), period), 0.3);
      const double upperIn = rmsBetween(bandOf(in, 24000, 4500.0, 14000.0), 0, 32768);
      const double upperOut = rmsBetween(bandOf(out.samples, 24000, 4500.0, 14000.0), 0, 32768);
      EXPECT_LE(std::fabs(20.0 * std::log10(upperOut / upperIn)), 3.0);
    }
  }
}

// A steady voiced tone: harmonics of `hz` falling as 1/h up to 16 kHz
// (irregular phases), 2 s at 48 kHz.
std::vector<float> harmonicTone(double hz) { return harmonicSeries(hz, 16000.0, 96000, 0.05); }

// The power of x[from, from + 32768) between lo and hi Hz (Hann window), in dB.
double bandPowerDb(const std::vector<float>& x, std::size_t from, double lo, double hi) {
  constexpr int kLength = 1 << 15;
  std::vector<float> y(kLength);
  for (int i = 0; i < kLength; ++i)
    y[static_cast<std::size_t>(i)] =
        x[from + static_cast<std::size_t>(i)] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kLength));
  realFft(kLength, 1, y.data());
  double power = 1e-30;
  for (int k = 1; k < kLength / 2; ++k) {
    const double hz = k * 48000.0 / kLength;
    if (hz < lo || hz >= hi) continue;
    const auto re = static_cast<double>(y[static_cast<std::size_t>(2 * k)]);
    const auto im = static_cast<double>(y[static_cast<std::size_t>(2 * k + 1)]);
    power += re * re + im * im;
  }
  return 10.0 * std::log10(power);
}

// The shape key runs from tense to lax; a lax voice's spectrum falls
// faster, so its upper spectrum must come out darker against its lower
// one, by the same at every latency option. Lax voices are also breathier,
// but the noise that renders a voiced frame's upper bands must not rise
// with the breath (it once did, by the whole 20 dB: lax came out brighter
// above 4 kHz than tense).
TEST(GeneratedVoice, LaxDarkensTheUpperSpectrumAtEveryOption) {
  auto model = committedModel();
  ASSERT_NE(model, nullptr);
  for (const char* option : {"Highest Quality", "Lowest Latency"}) {
    for (double hz : {100.0, 180.0}) {
      SCOPED_TRACE(std::string(option) + " at " + std::to_string(hz) + " Hz");
      const std::vector<float> in = harmonicTone(hz);
      bool rendered = true;
      const auto render = [&](float y) {
        const GeneratedVoice v = computeGeneratedVoice(model->voiceModel(), 0.5f, y, 0.0f);
        RenderSettings settings;
        settings.option = option;
        settings.voiceVector.assign(v.data.begin(), v.data.end());
        const RenderResult out = renderOffline(*model, in.data(), static_cast<int>(in.size()), settings);
        rendered = rendered && out.ok && out.samples.size() >= 24000u + 32768u;
        return out.samples;
      };
      const std::vector<float> tense = render(0.0f), lax = render(1.0f);
      ASSERT_TRUE(rendered);
      const auto above = [&](const std::vector<float>& out, double lo, double hi) {
        return bandPowerDb(out, 24000, lo, hi) - bandPowerDb(out, 24000, 300.0, 1000.0);
      };
      // The designed tilt takes about 8 dB off 4-8 kHz and 5 dB off 2-4 kHz
      // against 0.3-1 kHz; at least half of it must show.
      EXPECT_LE(above(lax, 4000.0, 8000.0) - above(tense, 4000.0, 8000.0), -4.0);
      EXPECT_LE(above(lax, 2000.0, 4000.0) - above(tense, 2000.0, 4000.0), -2.5);
    }
  }
}

TEST(RenderTool, RendersAtFortyEightKilohertzAndReportsOneLine) {
  test::TempFolder folder;
  const juce::File in = folder / "tone.wav", out = folder / "out.wav";
  writeWav(in, sawtooth(150.0, 44100.0, 44100), 44100.0);
  const ToolRun run = runTool(
      RENDER_TOOL_PATH, {in.getFullPathName(), out.getFullPathName(), "--option", "Lowest Latency", "--shift", "12"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("tone.wav: 44100 -> 48000 Hz | \"Lowest Latency\" | shift +12 | delay "), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(" compensated | peak "), std::string::npos) << run.output;
  double rate = 0.0;
  const std::vector<float> rendered = readWav(out, rate);
  EXPECT_EQ(rate, 48000.0);
  EXPECT_EQ(rendered.size(), 48000u);
  double energy = 0.0;
  for (float v : rendered) {
    ASSERT_TRUE(std::isfinite(v));
    energy += static_cast<double>(v) * v;
  }
  // A shift keeps the envelope, not the level: an octave up, the sawtooth's
  // harmonics read its envelope an octave apart (6 dB lower from its slope
  // alone) and the harmonic source's level per harmonic depends on f0. So
  // the shifted render is held to a sane range (12 dB), the unshifted one
  // to the input's level within 2 dB.
  const double input = 0.3 / std::sqrt(3.0);
  const double rms = std::sqrt(energy / static_cast<double>(rendered.size()));
  EXPECT_GT(rms, input / 4.0);
  EXPECT_LT(rms, input * 4.0);
  const ToolRun neutral =
      runTool(RENDER_TOOL_PATH, {in.getFullPathName(), out.getFullPathName(), "--option", "Lowest Latency"});
  ASSERT_EQ(neutral.exitCode, 0) << neutral.output;
  const std::vector<float> kept = readWav(out, rate);
  double keptEnergy = 0.0;
  for (float v : kept) keptEnergy += static_cast<double>(v) * v;
  EXPECT_NEAR(20.0 * std::log10(std::sqrt(keptEnergy / static_cast<double>(kept.size())) / input), 0.0, 2.0);
}

TEST(RenderTool, FailuresNameTheFileAndExitByKind) {
  test::TempFolder folder;
  const juce::File in = folder / "in.wav", silent = folder / "silent.wav", text = folder / "notes.txt";
  writeWav(in, sawtooth(200.0, 48000.0, 9600), 48000.0);
  writeWav(silent, std::vector<float>(9600, 0.0f), 48000.0);
  ASSERT_TRUE(text.replaceWithText("not audio"));
  const juce::String out = (folder / "out.wav").getFullPathName();
  struct Case {
    juce::StringArray arguments;
    int exitCode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{in.getFullPathName()}, 1, "usage"},
      {{in.getFullPathName(), out, "--shift", "25"}, 1, "--shift"},
      {{in.getFullPathName(), out, "--x", "0.5"}, 1, "needs --x and --y"},
      {{(folder / "missing.wav").getFullPathName(), out}, 2, "missing.wav: no such file"},
      {{text.getFullPathName(), out}, 2, "notes.txt: not an audio file"},
      {{in.getFullPathName(), out, "--model", text.getFullPathName()}, 2, "not a usable model"},
      {{in.getFullPathName(), out, "--target", silent.getFullPathName()}, 2, "silent.wav: has no voiced frames"},
      {{in.getFullPathName(), in.getFullPathName()}, 3, "is the input file"},
      {{in.getFullPathName(), (folder / "no/such/folder/out.wav").getFullPathName()}, 3, "cannot be written"},
  };
  for (const Case& c : cases) {
    const ToolRun run = runTool(RENDER_TOOL_PATH, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.joinIntoString(" ") << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    if (c.exitCode != 1) {
      EXPECT_EQ(run.output.rfind("render: ", 0), 0u) << run.output;
    }
  }
  EXPECT_FALSE((folder / "out.wav").exists());
}

}  // namespace
}  // namespace morvanta
