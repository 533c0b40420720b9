// complexFft and realFft against direct double-precision transforms, with
// both builds of the passes.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "engine/tensor/cpu/HostFeatures.h"
#include "engine/tensor/numeric/Fft.h"
#include "engine/tensor/numeric/FftVariants.h"
#include "support/AllocationCounter.h"
#include "support/DirectDft.h"

namespace morvanta {
namespace {

using Complex = std::complex<double>;

// Compares complexFft and realFft with direct double-precision transforms, running the
// parameterised tests once with the SSE2 passes and once with the AVX2 ones. The transforms work
// in place on n floats, read either as n/2 interleaved complex points or as n real values whose
// spectrum is packed into the same n slots. References are therefore computed, or inputs copied,
// before a call overwrites the data. Signals come from fixed seeds, so the inputs repeat from run
// to run. The last two tests call the free functions instead of a chosen variant, for allocations
// and rejected lengths.
std::vector<float> randomSignal(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float& v : x) v = value(random);
  return x;
}

// The packed real spectrum of a real signal, in double.
std::vector<double> packedSpectrum(const std::vector<float>& a) {
  const int n = static_cast<int>(a.size());
  std::vector<Complex> x(a.begin(), a.end());
  const auto X = test::directDft(x, +1);
  std::vector<double> packed(a.size());
  // For real input, bins 0 and n/2 have no imaginary part, so their real parts share the first two
  // slots. Bins 1 to n/2 - 1 follow as pairs, and the upper bins are left out because they are
  // conjugates of these. That makes exactly n values.
  packed[0] = X[0].real();
  packed[1] = X[static_cast<std::size_t>(n / 2)].real();
  for (int k = 1; k < n / 2; ++k) {
    packed[2 * k] = X[k].real();
    packed[2 * k + 1] = X[k].imag();
  }
  return packed;
}

// The backward real transform's definition, in double.
std::vector<double> backwardReal(const std::vector<float>& packed) {
  const std::size_t n = packed.size();
  const test::UnitCircle circle(n);
  std::vector<double> a(n);
  for (std::size_t j = 0; j < n; ++j) {
    // Bins 0 and n/2 have no conjugate partner and so enter at half weight. With n = 2 and the
    // spectrum {8, -2} this gives (8 - 2) / 2 = 3 and (8 + 2) / 2 = 5.
    double sum = 0.5 * (packed[0] + packed[1] * (j % 2 == 0 ? 1.0 : -1.0));
    for (std::size_t k = 1; k < n / 2; ++k) {
      const Complex w = circle.at(j * k);
      sum += packed[2 * k] * w.real() + packed[2 * k + 1] * w.imag();
    }
    a[j] = sum;
  }
  return a;
}

enum class FftBuild { kSse2, kAvx2 };

// Kept in the enum's own namespace, where GoogleTest finds it by argument-dependent lookup when it
// prints a parameter.
void PrintTo(FftBuild build, std::ostream* out) { *out << (build == FftBuild::kSse2 ? "sse2" : "avx2"); }

class FftTest : public ::testing::TestWithParam<FftBuild> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the AVX2 passes are not executed on a
    // processor that lacks the instructions.
    if (GetParam() == FftBuild::kAvx2 && !hostSupportsAvx2Fma()) GTEST_SKIP() << "this processor has no AVX2/FMA";
  }
  const FftVariant& fft() const { return GetParam() == FftBuild::kSse2 ? sse2Fft() : avx2Fft(); }
};

TEST_P(FftTest, ComplexMatchesTheDirectTransform) {
  // n counts floats, not points: n = 2 is a single complex point and n = 8192 is 4096 of them.
  for (int n = 2; n <= 8192; n *= 2) {
    for (const int direction : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " direction " << direction);
      std::vector<float> data = randomSignal(n, static_cast<unsigned>(n));
      std::vector<Complex> x(static_cast<std::size_t>(n / 2));
      for (int i = 0; i < n / 2; ++i) x[i] = Complex(data[2 * i], data[2 * i + 1]);
      const auto expected = test::directDft(x, direction);
      fft().complexFft(n, direction, data.data());
      std::vector<Complex> actual(x.size());
      for (int i = 0; i < n / 2; ++i) actual[i] = Complex(data[2 * i], data[2 * i + 1]);
      // Rounding error builds up with the number of passes, so the limit grows with log2(n): 1e-6
      // for n = 2 and 1.3e-5 for n = 8192.
      EXPECT_LE(test::relativeRmsError(actual, expected), 1e-6 * std::log2(n));
    }
  }
}

TEST_P(FftTest, RealMatchesTheDirectTransform) {
  for (int n = 2; n <= 8192; n *= 2) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    std::vector<float> data = randomSignal(n, static_cast<unsigned>(3 * n));
    const auto expected = packedSpectrum(data);
    fft().realFft(n, 1, data.data());
    EXPECT_LE(test::relativeRmsError(data, expected), 1e-6 * std::log2(n)) << "forward";

    // A spectrum of its own rather than the forward result, so an error in one direction cannot be
    // cancelled by the same error in the other.
    std::vector<float> spectrum = randomSignal(n, static_cast<unsigned>(5 * n));
    const auto signal = backwardReal(spectrum);
    fft().realFft(n, -1, spectrum.data());
    EXPECT_LE(test::relativeRmsError(spectrum, signal), 1e-6 * std::log2(n)) << "backward";
  }
}

TEST_P(FftTest, ForwardThenBackwardScalesTheInput) {
  for (const int n : {2, 4, 8, 64, 512, 4096}) {
    SCOPED_TRACE(n);
    const std::vector<float> input = randomSignal(n, 11);
    // Neither direction divides by the length. For n = 8 a round trip multiplies every value by 4,
    // in the real and in the complex transform alike.
    std::vector<float> real = input, complex = input;
    fft().realFft(n, 1, real.data());
    fft().realFft(n, -1, real.data());
    fft().complexFft(n, 1, complex.data());
    fft().complexFft(n, -1, complex.data());
    std::vector<double> realExpected(input.begin(), input.end()), complexExpected = realExpected;
    for (double& v : realExpected) v *= n / 2;     // real: n/2
    for (double& v : complexExpected) v *= n / 2;  // complex: N = n/2 points
    EXPECT_LE(test::relativeRmsError(real, realExpected), 1e-6 * std::log2(n));
    EXPECT_LE(test::relativeRmsError(complex, complexExpected), 1e-6 * std::log2(n));
  }
}

// The sign convention: I[m] = +n/2 for sin(2 pi m j / n), R[m] = n/2 for the cosine.
TEST_P(FftTest, SineAndCosineLandOnTheirBin) {
  for (const int n : {16, 64, 1024, 4096}) {
    // Bins 0 and n/2 are left out because the packed form has no imaginary slot for them; n/2 - 1
    // is the highest bin with both parts.
    for (const int m : {1, 5, n / 4 + 1, n / 2 - 1}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " bin " << m);
      std::vector<float> sine(static_cast<std::size_t>(n)), cosine(static_cast<std::size_t>(n));
      for (int j = 0; j < n; ++j) {
        // m j is reduced modulo n in integers, which keeps the angle within one turn and its sine
        // accurate. For n = 16, m = 5, j = 7 the product 35 becomes 3.
        const double angle = 2.0 * std::numbers::pi * static_cast<double>((static_cast<long>(m) * j) % n) / n;
        sine[j] = static_cast<float>(std::sin(angle));
        cosine[j] = static_cast<float>(std::cos(angle));
      }
      fft().realFft(n, 1, sine.data());
      fft().realFft(n, 1, cosine.data());
      // The peak is n/2, so the absolute tolerance grows with n too: 0.0016 against a peak of 8
      // for n = 16.
      const float tolerance = 1e-4f * static_cast<float>(n);
      EXPECT_NEAR(sine[2 * m + 1], n / 2.0f, tolerance);
      EXPECT_NEAR(sine[2 * m], 0.0f, tolerance);
      EXPECT_NEAR(cosine[2 * m], n / 2.0f, tolerance);
      EXPECT_NEAR(cosine[2 * m + 1], 0.0f, tolerance);
    }
  }
}

TEST_P(FftTest, ImpulseAndSmallCases) {
  for (const int n : {2, 4, 8, 256}) {
    std::vector<float> impulse(static_cast<std::size_t>(n), 0.0f);
    // A one at index 0 adds exactly 1 to every bin, whatever the frequency. Slot 1 must be 1 as
    // well, since it holds the real part of bin n/2 and not an imaginary part.
    impulse[0] = 1.0f;
    fft().realFft(n, 1, impulse.data());
    EXPECT_FLOAT_EQ(impulse[0], 1.0f);
    EXPECT_FLOAT_EQ(impulse[1], 1.0f);
    for (int k = 1; k < n / 2; ++k) {
      EXPECT_NEAR(impulse[2 * k], 1.0f, 1e-6f) << n << " R" << k;
      EXPECT_NEAR(impulse[2 * k + 1], 0.0f, 1e-6f) << n << " I" << k;
    }
  }

  float two[2] = {3.0f, 5.0f};
  // 3 + 5 = 8 goes to slot 0 and 3 - 5 = -2 to slot 1.
  fft().realFft(2, 1, two);
  EXPECT_EQ(two[0], 8.0f);
  EXPECT_EQ(two[1], -2.0f);
  fft().realFft(2, -1, two);  // ((a0 + a1) / 2, (a0 - a1) / 2)
  EXPECT_EQ(two[0], 3.0f);
  EXPECT_EQ(two[1], 5.0f);

  // n = 4 real: R0 = sum, R2 = alternating sum, R1 = a0 - a2, I1 = a1 - a3.
  float four[4] = {1.0f, 2.0f, 4.0f, 8.0f};
  fft().realFft(4, 1, four);
  // 1 + 2 + 4 + 8 = 15, 1 - 2 + 4 - 8 = -5, 1 - 4 = -3 and 2 - 8 = -6.
  EXPECT_EQ(four[0], 15.0f);
  EXPECT_EQ(four[1], -5.0f);
  EXPECT_EQ(four[2], -3.0f);
  EXPECT_EQ(four[3], -6.0f);

  // One complex point is left alone; two give their sum and difference.
  float one[2] = {1.5f, -2.0f};
  fft().complexFft(2, 1, one);
  EXPECT_EQ(one[0], 1.5f);
  EXPECT_EQ(one[1], -2.0f);
  float pair[4] = {1.0f, 2.0f, 3.0f, 5.0f};
  // With two points the factors are just 1 and -1, so the direction makes no difference: (1 + 2i)
  // + (3 + 5i) = 4 + 7i, and the difference is -2 - 3i.
  fft().complexFft(4, -1, pair);
  EXPECT_EQ(pair[0], 4.0f);
  EXPECT_EQ(pair[1], 7.0f);
  EXPECT_EQ(pair[2], -2.0f);
  EXPECT_EQ(pair[3], -3.0f);
}

TEST_P(FftTest, EightThreadsGetTheSameResults) {
  const int n = 4096;
  const std::vector<float> input = randomSignal(n, 77);
  std::vector<float> expected = input;
  fft().realFft(n, 1, expected.data());
  // Sized before the threads start, so the outer vector never reallocates under them. Each thread
  // writes its own element only, and the elements are read after the joins.
  std::vector<std::vector<float>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int repeat = 0; repeat < 50; ++repeat) {
        results[t] = input;
        fft().realFft(n, 1, results[t].data());
        std::vector<float> complex = input;
        // The result is dropped. The call is there so that complex transforms in both directions
        // run at the same time as the real ones being checked.
        fft().complexFft(n, t % 2 == 0 ? 1 : -1, complex.data());
      }
    });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

std::string buildName(const ::testing::TestParamInfo<FftBuild>& info) {
  return info.param == FftBuild::kSse2 ? "sse2" : "avx2";
}

INSTANTIATE_TEST_SUITE_P(Builds, FftTest, ::testing::Values(FftBuild::kSse2, FftBuild::kAvx2), buildName);

TEST(Fft, AllocatesNothing) {
  std::vector<float> data = randomSignal(8192, 3);
  // Read after the buffer exists, so only allocations made from here on count. One buffer of 8192
  // floats serves every length, and its values are not checked.
  const long before = test::allocationCount();
  for (int n = 2; n <= 8192; n *= 2) {
    realFft(n, 1, data.data());
    realFft(n, -1, data.data());
    complexFft(n, 1, data.data());
    complexFft(n, -1, data.data());
  }
  EXPECT_EQ(test::allocationCount(), before);
}

TEST(FftDeathTest, RejectsLengthsThatAreNotPowersOfTwo) {
  std::vector<float> data(16);
  EXPECT_DEATH(realFft(12, 1, data.data()), "power of two");
  // 1 is a power of two but still rejected, since one complex point already takes two floats.
  EXPECT_DEATH(complexFft(1, 1, data.data()), "power of two");
  EXPECT_DEATH(complexFft(0, -1, data.data()), "power of two");
  EXPECT_DEATH(realFft(-8, 1, data.data()), "power of two");
}

}  // namespace
}  // namespace morvanta
