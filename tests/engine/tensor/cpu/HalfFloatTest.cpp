// The float-to-half rounding rule, the exact widening, and agreement with
// the F16C instruction wherever the two rounding rules agree.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "HardwareHalf.h"
#include "engine/tensor/cpu/HalfFloat.h"

namespace morvanta {
namespace {

float fromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(FloatToHalf, SpecialCodes) {
  struct Case {
    float value;
    std::uint16_t expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {65504.0f, 0x7bff},  // largest half
      {65519.0f, 0x7bff},  // below the rounding point
      {65520.0f, 0x7c00},  // rounds up to infinity
      {1.0e6f, 0x7c00},    // overflow
      {1.0f, 0x3c00},
      {-2.0f, 0xc000},
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {inf, 0x7c00},
      {-inf, 0xfc00},
      {std::ldexp(1.0f, -14), 0x0400},     // smallest normal
      {std::ldexp(1.0f, -24), 0x0001},     // smallest subnormal
      {std::ldexp(1.0f, -25), 0x0001},     // half of it: a tie, away from zero
      {std::ldexp(0.99f, -25), 0x0000},    // below the tie: zero
      {-std::ldexp(1.0f, -26), 0x8000},    // signed zero
      {std::ldexp(1023.0f, -24), 0x03ff},  // largest subnormal
      {std::ldexp(1023.5f, -24), 0x0400},  // rounds into the normals
      {fromBits(0x7fc00000), 0x7e00},      // quiet NaN keeps its payload's top bits
      {fromBits(0xffc00000), 0xfe00},
      {fromBits(0x7f800001), 0x7c01},  // payload below bit 13 still a NaN
      {fromBits(0x7f801fff), 0x7c01},
      {fromBits(0x7f802000), 0x7c01},  // m >> 13 = 1
      {fromBits(0x7fffe000), 0x7fff},
  };
  for (const Case& c : cases) EXPECT_EQ(floatToHalf(c.value), c.expected) << std::hex << "bits 0x" << bitsOf(c.value);
}

// Ties round away from zero (the hardware rounds them to even).
TEST(FloatToHalf, TiesRoundAwayFromZero) {
  const float oneAndHalfUlp = 1.0f + std::ldexp(1.0f, -11);  // between 0x3c00 and 0x3c01
  EXPECT_EQ(floatToHalf(oneAndHalfUlp), 0x3c01);
  EXPECT_EQ(floatToHalf(-oneAndHalfUlp), 0xbc01);
  const float threeHalfUlps = 1.0f + 3.0f * std::ldexp(1.0f, -11);  // between 0x3c01 and 0x3c02
  EXPECT_EQ(floatToHalf(threeHalfUlps), 0x3c02);
  EXPECT_EQ(floatToHalf(std::ldexp(3.0f, -25)), 0x0002);  // subnormal tie 1.5 units
}

TEST(FloatToHalf, EveryHalfRoundTrips) {
  for (std::uint32_t code = 0; code < 0x10000; ++code) {
    const auto half = static_cast<std::uint16_t>(code);
    const float widened = halfToFloat(half);
    if (std::isnan(widened)) {
      EXPECT_EQ(floatToHalf(widened) & 0x7c00, 0x7c00);
      continue;
    }
    ASSERT_EQ(floatToHalf(widened), half) << std::hex << code;
  }
  // Widening is exact: spot values.
  EXPECT_EQ(halfToFloat(0x3555), 0.333251953125f);
  EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(halfToFloat(0x7bff), 65504.0f);
  EXPECT_TRUE(std::signbit(halfToFloat(0x8000)));
}

// A float is an exact tie when the 13 bits dropped from a normal half's
// mantissa (more for a subnormal) are exactly one half.
bool isExactTie(float value) {
  const std::uint32_t x = bitsOf(value) & 0x7fffffffu;
  const int exponent = static_cast<int>(x >> 23);
  if (exponent > 112) return (x & 0x1fffu) == 0x1000u;
  if (exponent < 102) return false;
  const int dropped = 13 + (113 - exponent);
  const std::uint32_t mantissa = (x & 0x7fffffu) | 0x800000u;
  const std::uint32_t mask = (1u << dropped) - 1u;
  return (mantissa & mask) == (1u << (dropped - 1));
}

TEST(FloatToHalf, MatchesHardwareAwayFromTies) {
  if (!__builtin_cpu_supports("f16c")) GTEST_SKIP() << "no F16C on this processor";
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> bits;
  int compared = 0;
  while (compared < 1000000) {
    // Exponents spread over the whole half range and a little beyond.
    std::uint32_t x = bits(random);
    const std::uint32_t exponent = 97u + (x >> 8) % 48u;
    x = (x & 0x807fffffu) | (exponent << 23);
    const float value = fromBits(x);
    if (isExactTie(value)) continue;
    ASSERT_EQ(floatToHalf(value), test::hardwareFloatToHalf(value)) << std::hex << "bits 0x" << x;
    ++compared;
  }
}

}  // namespace
}  // namespace morvanta
