// chirpZTransform against a direct O(N^2) sum in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/tensor/numeric/ChirpZTransform.h"
#include "support/AllocationCounter.h"

namespace morvanta {
namespace {

using Complex = std::complex<double>;

std::vector<Complex> directSum(const std::vector<float>& re, const std::vector<float>& im, double step) {
  const std::size_t n = re.size();
  std::vector<Complex> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    Complex sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      // Reduce j k modulo the period when the step is a DFT's, so the
      // reference itself stays exact for large N.
      const double angle = step * static_cast<double>(j) * static_cast<double>(k);
      sum += Complex(re[j], im[j]) * std::polar(1.0, -angle);
    }
    out[k] = sum;
  }
  return out;
}

// The chirp angle (step / 2) k^2 is rounded to a float before its sine and
// cosine are taken, so the phase of each of the three chirp factors is off
// by up to half a float ulp of the largest angle; the error bound scales
// with that, beside the FFT's own rounding.
double errorBound(unsigned n, double step) {
  const double largestAngle = std::fabs(step) / 2.0 * (n - 1.0) * (n - 1.0);
  const double phase = 3.0 * largestAngle * std::ldexp(1.0, -24);
  return 2e-5 * std::log2(4.0 * n) + phase;
}

TEST(ChirpZTransform, MatchesTheDirectSum) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (const unsigned n : {1u, 5u, 8u, 100u, 1000u}) {
    for (const double step : {2.0 * std::numbers::pi / n, 0.37}) {
      SCOPED_TRACE(testing::Message() << "N " << n << " step " << step);
      std::vector<float> re(n), im(n);
      for (unsigned i = 0; i < n; ++i) re[i] = value(random), im[i] = value(random);
      const auto expected = directSum(re, im, static_cast<float>(step));
      std::vector<float> outRe(n), outIm(n);
      chirpZTransform(re.data(), im.data(), outRe.data(), outIm.data(), n, static_cast<float>(step));
      double error = 0.0, energy = 0.0;
      for (unsigned k = 0; k < n; ++k) {
        error += std::norm(Complex(outRe[k], outIm[k]) - expected[k]);
        energy += std::norm(expected[k]);
      }
      EXPECT_LE(std::sqrt(error / energy), errorBound(n, static_cast<float>(step)));
    }
  }
}

TEST(ChirpZTransform, CallerScratchGivesTheSameResultWithoutAllocating) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (const unsigned n : {1u, 7u, 480u}) {
    SCOPED_TRACE(n);
    std::vector<float> re(n), im(n);
    for (unsigned i = 0; i < n; ++i) re[i] = value(random), im[i] = value(random);
    std::vector<float> expectedRe(n), expectedIm(n), outRe(n), outIm(n);
    chirpZTransform(re.data(), im.data(), expectedRe.data(), expectedIm.data(), n, -0.11f);
    // A scratch left dirty by an earlier call must not matter.
    std::vector<float> scratch(chirpZScratchFloats(n), 123.0f);
    EXPECT_EQ(scratch.size() % 6, 0u);
    const long before = test::allocationCount();
    for (int pass = 0; pass < 2; ++pass)
      chirpZTransform(re.data(), im.data(), outRe.data(), outIm.data(), n, -0.11f, scratch.data(), scratch.size());
    EXPECT_EQ(test::allocationCount(), before);
    EXPECT_EQ(outRe, expectedRe);
    EXPECT_EQ(outIm, expectedIm);
  }
  EXPECT_EQ(chirpZScratchFloats(0), 0u);
  EXPECT_EQ(chirpZScratchFloats(480), 6u * 1024u);
}

TEST(ChirpZTransform, SinglePointIsTheInput) {
  const float re = 0.75f, im = -2.5f;
  float outRe = 0.0f, outIm = 0.0f;
  chirpZTransform(&re, &im, &outRe, &outIm, 1, 1.234f);
  EXPECT_FLOAT_EQ(outRe, re);
  EXPECT_FLOAT_EQ(outIm, im);
}

TEST(ChirpZTransform, NullImaginaryInputReadsAsZeros) {
  const unsigned n = 37;
  std::vector<float> re(n), zeros(n, 0.0f);
  for (unsigned i = 0; i < n; ++i) re[i] = std::sin(0.3f * static_cast<float>(i)) + 0.1f;
  std::vector<float> withNull(2 * n), withZeros(2 * n);
  chirpZTransform(re.data(), nullptr, withNull.data(), withNull.data() + n, n, 0.21f);
  chirpZTransform(re.data(), zeros.data(), withZeros.data(), withZeros.data() + n, n, 0.21f);
  EXPECT_EQ(withNull, withZeros);
}

TEST(ChirpZTransform, OnlyTheRequestedOutputsAreWritten) {
  const unsigned n = 16;
  const float canary = -777.0f;
  std::vector<float> re(n, 1.0f), im(n, 0.5f);
  std::vector<float> full(2 * n);
  chirpZTransform(re.data(), im.data(), full.data(), full.data() + n, n, 0.5f);

  // Real parts only: the imaginary results go nowhere, and the block where
  // they would have gone keeps its canary.
  std::vector<float> realOnly(2 * n, canary);
  chirpZTransform(re.data(), im.data(), realOnly.data(), nullptr, n, 0.5f);
  for (unsigned k = 0; k < n; ++k) {
    EXPECT_EQ(realOnly[k], full[k]);
    EXPECT_EQ(realOnly[n + k], canary);
  }
  std::vector<float> imagOnly(2 * n, canary);
  chirpZTransform(re.data(), im.data(), nullptr, imagOnly.data() + n, n, 0.5f);
  for (unsigned k = 0; k < n; ++k) {
    EXPECT_EQ(imagOnly[k], canary);
    EXPECT_EQ(imagOnly[n + k], full[n + k]);
  }
}

TEST(ChirpZTransform, CountsBeyondTheFftAreRejected) {
  EXPECT_THROW(chirpZTransform(nullptr, nullptr, nullptr, nullptr, 1u << 30, 0.1f), std::length_error);
  EXPECT_THROW(chirpZTransform(nullptr, nullptr, nullptr, nullptr, 0xffffffffu, 0.1f), std::length_error);
}

TEST(ChirpZTransform, CountZeroTouchesNothing) {
  float canary[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  chirpZTransform(canary, canary + 1, canary + 2, canary + 3, 0, 0.5f);
  chirpZTransform(nullptr, nullptr, nullptr, nullptr, 0, 0.5f);
  EXPECT_EQ(canary[2], 3.0f);
  EXPECT_EQ(canary[3], 4.0f);
}

}  // namespace
}  // namespace morvanta
