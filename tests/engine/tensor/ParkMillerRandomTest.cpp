/*
 * Checks a generator that multiplies its state by 16807 modulo 2^31 - 1, covering exact states,
 * seeding, the uniform range and normal variates. Both next() and uniform() advance the one state,
 * and normal() also keeps a spare value between calls, so results depend on the order of calls
 * since the last seed.
 */
#include "engine/tensor/ParkMillerRandom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvanta {
namespace {

TEST(ParkMillerRandom, FirstStepsFromStateOne) {
  ParkMillerRandom random;
  EXPECT_EQ(random.state(), 1u);
  EXPECT_EQ(random.uniform(), static_cast<float>((16807.0 - 1.0) * 0x1p-31));
  EXPECT_EQ(random.state(), 16807u);
  EXPECT_EQ(random.next(), 282475249u);
}

TEST(ParkMillerRandom, TenThousandthStateIsTheMinimalStandardCheckValue) {
  ParkMillerRandom random(1);
  for (int i = 0; i < 10000; ++i) random.next();
  EXPECT_EQ(random.state(), 1043618065u);
}

TEST(ParkMillerRandom, SeedingReducesAndAvoidsZero) {
  ParkMillerRandom random;
  // These seeds are 0, 1 and 2 times 2^31 - 1, so all reduce to zero. A zero state would stay zero
  // under multiplication, hence the replacement by 1.
  for (std::uint64_t seed : {0ull, 2147483647ull, 4294967294ull}) {
    random.seed(seed);
    EXPECT_EQ(random.state(), 1u) << seed;
  }
  random.seed(2147483648ull);
  EXPECT_EQ(random.state(), 1u);
  random.seed(12345);
  EXPECT_EQ(random.state(), 12345u);
}

TEST(ParkMillerRandom, UniformStaysBelowOneAtTheLargestState) {
  // 739806647 x 16807 = -1 (mod 2^31 - 1): the next state is the largest one.
  ParkMillerRandom probe(739806647);
  ASSERT_EQ(probe.next(), 2147483646u);
  ParkMillerRandom random(739806647);
  const float u = random.uniform();
  EXPECT_LT(u, 1.0f);
  // (2147483646 - 1) * 2^-31 rounds to 1.0f as a float, so the result has to be held at the
  // largest float below one.
  EXPECT_EQ(u, std::nextafter(1.0f, 0.0f));
}

TEST(ParkMillerRandom, NormalValuesArePairedAndStandard) {
  ParkMillerRandom a(42), b(42);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(a.normal(), b.normal());

  // The second variate of each pair comes from the cache: one pair of
  // uniforms serves two values.
  ParkMillerRandom c(7);
  c.normal();
  const auto stateAfterFirst = c.state();
  c.normal();
  EXPECT_EQ(c.state(), stateAfterFirst);

  ParkMillerRandom d(99);
  double sum = 0.0, squares = 0.0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double v = d.normal();
    sum += v;
    squares += v * v;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_NEAR(squares / n - mean * mean, 1.0, 0.02);
}

TEST(ParkMillerRandom, ReseedingDropsTheCachedSpare) {
  ParkMillerRandom a(5);
  const float first = a.normal();
  // If the spare survived, the next call would return the second variate of the old pair.
  a.seed(5);
  EXPECT_EQ(a.normal(), first);
}

}  // namespace
}  // namespace morvanta
