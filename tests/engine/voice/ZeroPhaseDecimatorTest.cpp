#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "engine/voice/BiquadCascade4.h"
#include "engine/voice/ZeroPhaseDecimator.h"

namespace morvanta {
namespace {

constexpr double kRate = 192000.0;
constexpr int kLookahead = 960;

// The cascade's gain in dB at `hz`, from its coefficients.
double cascadeGainDb(double hz) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / kRate);
  std::complex<double> h = 1.0;
  for (int s = 0; s < ZeroPhaseDecimator::kSections; ++s) {
    const float* c = ZeroPhaseDecimator::kCoefficients + 5 * s;
    h *= (double(c[0]) + double(c[1]) * z1 + double(c[2]) * z1 * z1) /
         (1.0 + double(c[3]) * z1 + double(c[4]) * z1 * z1);
  }
  return 20.0 * std::log10(std::abs(h));
}

// Filters `x` in blocks of `block` samples, the last with the end mark.
std::vector<float> filterAll(const std::vector<float>& x, int block,
                             ZeroPhaseDecimator::Kernels kernels = ZeroPhaseDecimator::Kernels::kHost) {
  ZeroPhaseDecimator decimator(kLookahead, kernels);
  std::vector<float> out;
  for (std::size_t start = 0; start < x.size(); start += static_cast<std::size_t>(block)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - start));
    decimator.filterBlock(out, x.data() + start, n, start + static_cast<std::size_t>(n) == x.size());
  }
  return out;
}

std::vector<float> tone(double hz, std::size_t count, double phase = 0.0) {
  std::vector<float> x(count);
  for (std::size_t i = 0; i < count; ++i) x[i] = static_cast<float>(std::sin(2.0 * M_PI * hz * i / kRate + phase));
  return x;
}

// Amplitude and phase of the `hz` component of every `step`-th sample of
// x[begin, end), by correlation over whole periods.
std::complex<double> component(const std::vector<float>& x, std::size_t begin, std::size_t end, double hz,
                               int step = 1) {
  std::complex<double> sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = begin; i < end; i += static_cast<std::size_t>(step), ++n)
    sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * M_PI * hz * i / kRate);
  return 2.0 * sum / static_cast<double>(n);
}

// A plain sample-by-sample transcription of the forward-backward pass in
// double precision, for blocks of `block` samples.
std::vector<double> referenceFilter(const std::vector<float>& x, int block) {
  const int l = kLookahead;
  const float* c = ZeroPhaseDecimator::kCoefficients;
  double forwardState[8], backwardState[8];
  std::vector<double> input, forward, out;
  bool first = true;
  for (std::size_t start = 0; start < x.size(); start += static_cast<std::size_t>(block)) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - start);
    const bool ended = start + n == x.size();
    if (first)
      for (int i = 0; i < 8; ++i) forwardState[i] = ZeroPhaseDecimator::kSteadyState[i] * double(x[start]);
    first = false;
    for (std::size_t i = start; i < start + n; ++i) {
      input.push_back(x[i]);
      forward.push_back(runBiquadCascade4(forwardState, c, x[i]));
    }
    if (ended) {
      const double last = input.back();
      for (int i = 0; i < l; ++i) {
        input.push_back(last);
        forward.push_back(runBiquadCascade4(forwardState, c, last));
      }
    }
    const int b = static_cast<int>(forward.size());
    if (!(b >= 2 * l || (ended && b > l))) continue;
    for (int i = 0; i < 8; ++i) backwardState[i] = ZeroPhaseDecimator::kSteadyState[i] * input.back();
    for (int i = b - 1; i >= b - l; --i) runBiquadCascade4(backwardState, c, forward[static_cast<std::size_t>(i)]);
    std::vector<double> part(static_cast<std::size_t>(b - l));
    for (int i = b - l - 1; i >= 0; --i)
      part[static_cast<std::size_t>(i)] = runBiquadCascade4(backwardState, c, forward[static_cast<std::size_t>(i)]);
    out.insert(out.end(), part.begin(), part.end());
    forward.erase(forward.begin(), forward.begin() + (b - l));
    input.erase(input.begin(), input.begin() + (b - l));
  }
  return out;
}

TEST(ZeroPhaseDecimator, MatchesADoublePrecisionSampleBySamplePass) {
  std::vector<float> x(20000);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(std::sin(0.01 * i) + 0.5 * std::sin(2.3 * i) + ((i * 7919) % 13) / 13.0 - 0.5);
  for (const auto kernels : {ZeroPhaseDecimator::Kernels::kHost, ZeroPhaseDecimator::Kernels::kPortable}) {
    for (int block : {1, 2, 3, 7, 8, 960, 1000, 20000}) {
      SCOPED_TRACE(testing::Message() << "block " << block << " portable "
                                      << (kernels != ZeroPhaseDecimator::Kernels::kHost));
      const std::vector<float> y = filterAll(x, block, kernels);
      const std::vector<double> reference = referenceFilter(x, block);
      ASSERT_EQ(y.size(), reference.size());
      double worst = 0.0;
      for (std::size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::fabs(y[i] - reference[i]));
      // The sample-by-sample float cascade itself is about 1e-6 from the
      // double-precision pass on this signal (peaks near 2).
      EXPECT_LT(worst, kernels == ZeroPhaseDecimator::Kernels::kHost ? 1e-6 : 2e-6);
    }
  }
}

TEST(ZeroPhaseDecimator, SteadyStateConstantsAreTheSolvedStates) {
  // For a constant input x per section: y = g x, s1 = y - b0 x, s2 = b2 x - a2 y.
  double x = 1.0;
  for (int s = 0; s < ZeroPhaseDecimator::kSections; ++s) {
    const float* c = ZeroPhaseDecimator::kCoefficients + 5 * s;
    const double y = x * (double(c[0]) + c[1] + c[2]) / (1.0 + c[3] + c[4]);
    EXPECT_NEAR(ZeroPhaseDecimator::kSteadyState[2 * s], y - c[0] * x, 1e-6) << s;
    EXPECT_NEAR(ZeroPhaseDecimator::kSteadyState[2 * s + 1], c[2] * x - c[4] * y, 1e-6) << s;
    x = y;
  }
  EXPECT_NEAR(x, 1.0, 1e-6);  // unit gain at DC
}

TEST(ZeroPhaseDecimator, ConstantInputPassesFromTheFirstSample) {
  const std::vector<float> x(5000, 0.7f);
  const std::vector<float> y = filterAll(x, 960);
  ASSERT_EQ(y.size(), x.size());
  for (std::size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], 0.7f, 1e-5f) << i;
}

TEST(ZeroPhaseDecimator, OnePassMeetsTheBandEdges) {
  EXPECT_NEAR(cascadeGainDb(20000.0), -3.7, 0.05);
  for (double hz = 27000.0; hz <= 96000.0; hz += 50.0) ASSERT_LE(cascadeGainDb(hz), -54.9) << hz;
  for (double hz = 0.0; hz <= 15000.0; hz += 500.0) EXPECT_GT(cascadeGainDb(hz), -1.0) << hz;
}

TEST(ZeroPhaseDecimator, ForwardBackwardDoublesTheAttenuationAndCancelsThePhase) {
  const std::size_t n = 192000;
  for (int block : {960, 1000, 4096}) {
    SCOPED_TRACE(block);
    // Whole periods of every tone between begin and end.
    const std::size_t begin = 19200, end = 172800;
    {
      const std::vector<float> x = tone(20000.0, n);
      const std::vector<float> y = filterAll(x, block);
      ASSERT_EQ(y.size(), n);
      const double db = 20.0 * std::log10(std::abs(component(y, begin, end, 20000.0)));
      EXPECT_NEAR(db, -7.4, 0.2);
    }
    {
      // A 30 kHz tone would alias to 18 kHz after taking every fourth sample.
      const std::vector<float> y = filterAll(tone(30000.0, n), block);
      double peak = 0.0;
      for (std::size_t i = begin; i < end; i += 4) peak = std::max(peak, std::fabs(double(y[i])));
      EXPECT_LT(20.0 * std::log10(peak), -100.0);
    }
    {
      const std::vector<float> x = tone(1000.0, n, 0.3);
      const std::vector<float> y = filterAll(x, block);
      const std::complex<double> in = component(x, begin, end, 1000.0, 4);
      const std::complex<double> out = component(y, begin, end, 1000.0, 4);
      EXPECT_LT(std::fabs(std::arg(out / in)), 1e-3);
      EXPECT_NEAR(std::abs(out), std::abs(in), 1e-3);
    }
  }
}

TEST(ZeroPhaseDecimator, DeliversEverySampleOnceTheStreamEnds) {
  ZeroPhaseDecimator decimator(kLookahead);
  std::vector<float> out;
  const std::vector<float> x = tone(440.0, 960);
  decimator.filterBlock(out, x.data(), 960, false);
  EXPECT_EQ(out.size(), 0u);  // fewer than 2 L held
  decimator.filterBlock(out, x.data(), 960, false);
  EXPECT_EQ(out.size(), 960u);
  EXPECT_EQ(decimator.pending(), kLookahead);
  decimator.filterBlock(out, x.data(), 500, true);
  EXPECT_EQ(out.size(), 2420u);
  // reset drops what is held.
  decimator.filterBlock(out, x.data(), 0, true);
  decimator.reset();
  EXPECT_EQ(decimator.pending(), 0);
}

}  // namespace
}  // namespace morvanta
