// Numbers the JSON writer prints with at most 15 decimals and reads back
// exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "processor/JsonNumber.h"

namespace morvanta {
namespace {

int decimalsOf(const juce::String& text) {
  if (text.containsAnyOf("eE")) return 0;  // 15 significant digits in scientific notation
  const int point = text.indexOfChar('.');
  return point < 0 ? 0 : text.length() - point - 1;
}

double readBack(const juce::String& text) { return static_cast<double>(juce::JSON::parse("[" + text + "]")[0]); }

// Checks one value; answers the printed text.
juce::String check(double value) {
  const juce::var number = jsonNumber(value);
  const double stored = static_cast<double>(number);
  const juce::String text = juce::JSON::toString(number);
  EXPECT_LE(decimalsOf(text), 15) << text;
  EXPECT_LE(std::abs(stored - value), 4.1e-14) << text;
  EXPECT_EQ(readBack(text), stored) << text;
  EXPECT_EQ(static_cast<double>(jsonNumber(stored)), stored) << "a fixed point: " << text;
  return text;
}

TEST(JsonNumber, PrintsAtMostFifteenDecimalsAndReadsBackExactly) {
  // What the writer does by itself: more than 15 decimals, and below 1e-3
  // more digits than the reader keeps.
  EXPECT_EQ(juce::JSON::toString(0.1f), "0.1000000014901161");
  const double small = 6.738536157199999e-05;
  EXPECT_EQ(juce::JSON::toString(small), "0.00006738536157199999");
  EXPECT_NE(readBack(juce::JSON::toString(small)), small);
  check(small);

  EXPECT_EQ(check(0.1f), "0.100000001490116");
  EXPECT_EQ(check(0.5), "0.5");
  EXPECT_EQ(check(-0.7999999523162842), "-0.799999952316284");
  EXPECT_EQ(check(2.15), "2.15");
  EXPECT_EQ(check(57.29999923706055), "57.29999923706055");
  EXPECT_EQ(check(0.0), "0.0");
  EXPECT_EQ(check(3.0e-6), juce::JSON::toString(3.0e-6)) << "scientific notation is left alone";

  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> exponent(-5.0, 0.0);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::pow(10.0, exponent(random)) * (i % 2 == 0 ? 1.0 : -1.0);
    check(value);
    const float single = static_cast<float>(value);
    const double stored = static_cast<double>(jsonNumber(single));
    EXPECT_EQ(static_cast<float>(readBack(juce::JSON::toString(stored))), single) << "a float reads back whole";
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace morvanta
