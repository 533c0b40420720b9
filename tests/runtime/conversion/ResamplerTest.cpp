/*
 * Checks which rate pairs and input sizes the two converter classes and makeResampler accept, and
 * what happens at the edges of that range. Converters come from the static create functions or
 * through makeResampler, which fills a pointer the caller passes in; a refusal shows up as null.
 * Accepted converters are then run on a sine, or given sample counts outside their maximum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/Resampler.h"
#include "runtime/SamplerateRateConverter.h"
#include "runtime/SoxrRateConverter.h"
#include "support/SignalMeasures.h"

namespace morvanta {
namespace {

struct Arguments {
  int maxInput;
  double source;
  double destination;
};

TEST(ResamplerTest, UnsupportedArgumentsGiveNoConverter) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The last rate pairs have a ratio of 257 in both directions, one step past the 768000 / 3000 =
  // 256 that the next test accepts; 768001 is likewise just over the highest accepted rate.
  const Arguments rejected[] = {
      {64, nan, 48000},    {64, 44100, nan},   {64, inf, 48000},    {64, 0, 48000},
      {64, -44100, 48000}, {64, 44100, 0},     {64, 768001, 48000}, {64, 48000, 1e12},
      {64, 1000, 257000},  {64, 257000, 1000}, {0, 44100, 48000},   {-5, 44100, 48000},
  };
  for (const auto& a : rejected) {
    // Start from a live converter, so a null afterwards shows that makeResampler cleared the
    // pointer and did not merely leave it alone.
    auto result = SamplerateRateConverter::create(64, 5, 44100, 48000);
    makeResampler(result, a.maxInput, 0, a.source, a.destination);
    EXPECT_EQ(result, nullptr) << a.maxInput << " " << a.source << " -> " << a.destination;
    EXPECT_EQ(SamplerateRateConverter::create(a.maxInput, 0, a.source, a.destination), nullptr);
    EXPECT_EQ(SoxrRateConverter::create(a.maxInput, 0, a.source, a.destination), nullptr);
  }
}

TEST(ResamplerTest, AcceptsTheExtremeSupportedRatios) {
  for (const auto& a : {Arguments{64, 768000, 3000}, Arguments{64, 3000, 768000}, Arguments{1, 768000, 768000}}) {
    for (auto& converter : {SamplerateRateConverter::create(a.maxInput, 5, a.source, a.destination),
                            SoxrRateConverter::create(a.maxInput, 5, a.source, a.destination)}) {
      ASSERT_NE(converter, nullptr) << a.source << " -> " << a.destination;
      // The input must outlast the converter's delay: at 768000 to 3000, the extra 20000 samples
      // make only about 78 outputs.
      const auto length = static_cast<std::size_t>(converter->latency()) + 20000;
      const auto out = test::convertAll(*converter, test::sine(100, a.source, length), a.maxInput);
      EXPECT_FALSE(out.empty()) << a.source << " -> " << a.destination;
    }
  }
}

TEST(ResamplerTest, MakesTheGatedSoxrConverter) {
  std::unique_ptr<RateConverter> made;
  makeResampler(made, 64, 1, 44100, 48000);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<SoxrRateConverter*>(made.get()), nullptr);
}

TEST(ResamplerTest, CountsOutsideTheMaximumInputAreRefused) {
#ifdef NDEBUG
  // With NDEBUG, assertions are compiled out and a bad count has to return 0; otherwise the
  // process must die with a message containing "count".
  for (auto& converter :
       {SamplerateRateConverter::create(64, 1, 44100, 48000), SoxrRateConverter::create(64, 1, 44100, 48000),
        SoxrRateConverter::create(64, 1, 48000, 48000)}) {
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->process(65), 0);
    EXPECT_EQ(converter->process(-1), 0);
  }
#else
  auto converter = SamplerateRateConverter::create(64, 1, 44100, 48000);
  EXPECT_DEATH(converter->process(65), "count");
#endif
}

}  // namespace
}  // namespace morvanta
