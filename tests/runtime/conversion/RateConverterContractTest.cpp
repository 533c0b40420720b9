// The promises every rate converter keeps for the processing chain, over the
// rate pairs and qualities the program meets: the reported latency, equal
// rates and quality for the two high-quality converters; the primed delay,
// smooth output and recovery from a NaN for all three.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/LagrangeRateConverter.h"
#include "runtime/SamplerateRateConverter.h"
#include "runtime/SoxrRateConverter.h"
#include "support/SignalMeasures.h"

namespace morvanta {
namespace {

using test::convertAll;
using test::primeLikeWorker;

enum class Kind { samplerate, soxr, lagrange };

struct Case {
  Kind kind;
  double source;
  double destination;
  int quality;
  int maxInput;

  double ratio() const { return destination / source; }
  bool highQuality() const { return kind != Kind::lagrange; }
};

std::unique_ptr<RateConverter> make(const Case& c) {
  switch (c.kind) {
    case Kind::samplerate:
      return SamplerateRateConverter::create(c.maxInput, c.quality, c.source, c.destination);
    case Kind::soxr:
      return SoxrRateConverter::create(c.maxInput, c.quality, c.source, c.destination);
    case Kind::lagrange:
      return std::make_unique<LagrangeRateConverter>(c.source, c.destination);
  }
  return nullptr;
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  const char* kind = c.kind == Kind::samplerate ? "Samplerate" : c.kind == Kind::soxr ? "Soxr" : "Lagrange";
  std::string name = std::string(kind) + "_" + std::to_string(static_cast<int>(c.source)) + "_" +
                     std::to_string(static_cast<int>(c.destination));
  if (c.highQuality()) name += "_q" + std::to_string(c.quality);
  return name;
}

std::vector<Case> cases(bool highQualityOnly) {
  const double pairs[][2] = {{44100, 48000}, {48000, 44100}, {96000, 48000}, {48000, 96000},
                             {22050, 48000}, {44100, 16000}, {48000, 48000}};
  std::vector<Case> all;
  for (const auto& pair : pairs) {
    const int maxInput = (pair[0] == 44100 && pair[1] == 16000) ? 1475 : 64;
    for (Kind kind : {Kind::samplerate, Kind::soxr, Kind::lagrange}) {
      if (kind == Kind::lagrange) {
        if (!highQualityOnly) all.push_back({kind, pair[0], pair[1], 0, LagrangeRateConverter::kMaxInput});
        continue;
      }
      for (int quality : {0, 1, 5}) all.push_back({kind, pair[0], pair[1], quality, maxInput});
    }
  }
  return all;
}

class AllConverters : public testing::TestWithParam<Case> {};
class HighQualityConverters : public testing::TestWithParam<Case> {};

// The reported latency is the one-sample loop's count, printed once.
TEST_P(HighQualityConverters, LatencyIsTheOneSampleLoopCountAndIsPrintedOnce) {
  const Case& c = GetParam();
  testing::internal::CaptureStdout();
  auto converter = make(c);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_NE(converter, nullptr);

  EXPECT_EQ(printed, "latency in = " + std::to_string(converter->latency()) + "\n");
  converter->input[0] = 0.0;
  int count = 0;
  while (converter->process(1) == 0) ++count;
  EXPECT_EQ(count, converter->latency());
}

// Once primed, an impulse comes out latency() input samples later,
// within one input sample. When an output sample spans more than one input
// sample (the rate goes down), where the output grid falls against the input
// depends on how many samples primed the converter, which moves the impulse
// by up to one more output period; the tolerance grows by that much.
TEST_P(AllConverters, PrimedImpulseDelayMatchesLatency) {
  const Case& c = GetParam();
  auto converter = make(c);
  ASSERT_NE(converter, nullptr);
  primeLikeWorker(*converter);

  std::vector<double> signal(static_cast<std::size_t>(converter->latency() + 1024), 0.0);
  signal[0] = 1.0;
  const auto out = convertAll(*converter, signal, 64);
  const double delay = test::subSamplePeak(out) / c.ratio();
  std::printf("[figures] %s latency %d, primed impulse delay %.2f\n", caseName({c, 0}).c_str(), converter->latency(),
              delay);
  const double tolerance = 1.0 + (c.source > c.destination ? 1.0 / c.ratio() : 0.0);
  EXPECT_NEAR(delay, converter->latency(), tolerance);
}

// Once primed, every call of 64 gives about 64 d / s samples.
TEST_P(AllConverters, PrimedOutputIsSmooth) {
  const Case& c = GetParam();
  auto converter = make(c);
  ASSERT_NE(converter, nullptr);
  primeLikeWorker(*converter);

  const double perCall = 64.0 * c.ratio();
  const auto signal = test::sine(440.0, c.source, 64);
  std::copy(signal.begin(), signal.end(), converter->input.begin());
  long total = 0;
  for (int call = 1; call <= 2000; ++call) {
    const int produced = converter->process(64);
    total += produced;
    ASSERT_NEAR(produced, perCall, 2.0) << "call " << call;
    if (perCall >= 1.0) {
      ASSERT_GT(produced, 0) << "call " << call;
    }
    ASSERT_NEAR(static_cast<double>(total), call * perCall, 2.0) << "call " << call;
  }
}

// Equal rates pass through bit for bit, with no delay.
TEST(HighQualityConverterTest, EqualRatesPassThrough) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> signal(1000);
  for (double& s : signal) s = uniform(random);
  for (Kind kind : {Kind::samplerate, Kind::soxr}) {
    for (int quality : {0, 1, 5}) {
      const Case c{kind, 48000, 48000, quality, 64};
      auto converter = make(c);
      ASSERT_NE(converter, nullptr);
      EXPECT_EQ(converter->latency(), 0) << caseName({c, 0});
      EXPECT_EQ(convertAll(*converter, signal, 37), signal) << caseName({c, 0});
    }
  }
}

// A 1 kHz sine stays clean, and a tone above the new Nyquist
// frequency does not fold back into the band.
TEST_P(HighQualityConverters, KeepsSinesCleanAndRejectsAliases) {
  const Case& c = GetParam();
  auto converter = make(c);
  ASSERT_NE(converter, nullptr);

  const std::size_t inputLength =
      static_cast<std::size_t>(converter->latency()) + static_cast<std::size_t>(c.source / 4);
  const auto out = convertAll(*converter, test::sine(1000.0, c.source, inputLength), 64);
  const std::size_t skip = static_cast<std::size_t>(c.destination / 50);  // start-up transient
  ASSERT_GT(out.size(), skip + static_cast<std::size_t>(c.destination / 10));
  const double snr = test::sineSnrDb(out, skip, out.size() - skip, 1000.0, c.destination);
  std::printf("[figures] %s 1 kHz SNR %.1f dB\n", caseName({c, 0}).c_str(), snr);
  EXPECT_GE(snr, c.quality <= 1 ? 90.0 : 80.0);

  if (c.source == 96000 && c.destination == 48000) {
    auto fresh = make(c);
    const auto tone = test::sine(30000.0, c.source, inputLength);
    const auto folded = convertAll(*fresh, tone, 64);
    const double level =
        20.0 * std::log10(test::rms(folded, skip, folded.size() - skip) / test::rms(tone, 0, tone.size()));
    std::printf("[figures] %s 30 kHz tone at %.1f dB\n", caseName({c, 0}).c_str(), level);
    EXPECT_LE(level, -80.0);
  }
}

// One NaN does not poison the converter: output is finite again
// within the filter length.
TEST_P(AllConverters, RecoversFromOneNaN) {
  const Case& c = GetParam();
  auto converter = make(c);
  ASSERT_NE(converter, nullptr);
  primeLikeWorker(*converter);

  const int filterLength = 2 * converter->latency() + 256;
  auto signal = test::sine(440.0, c.source, static_cast<std::size_t>(filterLength + 4096));
  signal[10] = std::numeric_limits<double>::quiet_NaN();
  const auto out = convertAll(*converter, signal, 64);
  std::size_t lastBad = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!std::isfinite(out[i])) lastBad = i + 1;
  const double lastBadInInput = static_cast<double>(lastBad) / c.ratio();
  std::printf("[figures] %s last non-finite output at input %.0f\n", caseName({c, 0}).c_str(), lastBadInInput);
  EXPECT_LE(lastBadInInput, filterLength);
  ASSERT_GT(out.size(), lastBad);
}

INSTANTIATE_TEST_SUITE_P(Table, AllConverters, testing::ValuesIn(cases(false)), caseName);
INSTANTIATE_TEST_SUITE_P(Table, HighQualityConverters, testing::ValuesIn(cases(true)), caseName);

}  // namespace
}  // namespace morvanta
