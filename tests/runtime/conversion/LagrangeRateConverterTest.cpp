/*
 * Compares the converter sample by sample with a plain model of the same algorithm, then pins
 * single properties: output count, latency, decay to exact zero, the pure delay at equal rates and
 * the limits on a call. The model keeps unread samples, filter memory and phase between calls, so
 * both sides get the same long run of blocks of random size. processOnce carries a block through
 * the converter's own input and output buffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "runtime/LagrangeRateConverter.h"
#include "support/SignalMeasures.h"

namespace morvanta {
namespace {

// A direct transcription of the converter's definition: a growing list of
// pending samples erased from the front, a five-sample ring with a modulo
// position and the Lagrange basis written as products.
class ReferenceLagrange {
 public:
  // Second-order Butterworth low-pass by the bilinear transform. The cutoff is half the lower
  // rate, as a fraction of the higher one: 44100 and 48000 give c = 0.5 * 44100 / 48000 = 0.459.
  // The 0.001 floor keeps the tangent away from zero at extreme ratios.
  ReferenceLagrange(double inRate, double outRate) : in_(inRate), out_(outRate) {
    const double c = 0.5 * std::min(inRate, outRate) / std::max(inRate, outRate);
    const double d = 1.0 / std::tan(M_PI * std::max(c, 0.001));
    const double e = 1.0 / (std::sqrt(2.0) * d + 1.0 + d * d);
    b_[0] = e, b_[1] = 2 * e, b_[2] = e;
    a_[1] = 2 * e * (1 - d * d), a_[2] = (1 - std::sqrt(2.0) * d + d * d) * e;
  }

  std::vector<double> process(const std::vector<double>& input) {
    // Samples left over from the last call were filtered then, so filtering starts at the first
    // new one.
    std::size_t first = pending_.size();
    for (double x : input) pending_.push_back(static_cast<float>(x));
    if (in_ > out_)
      for (std::size_t i = first; i < pending_.size(); ++i) pending_[i] = filter(pending_[i]);
    // Rounding down keeps the loop within the samples that have arrived: 64 * 48000 / 44100 =
    // 69.66 gives 69.
    const int n = static_cast<int>(static_cast<double>(pending_.size()) * out_ / in_);
    std::vector<float> out;
    std::size_t consumed = 0;
    for (int i = 0; i < n; ++i) {
      // Each whole step of the phase takes in one more sample. From 48000 to 8000 it grows by 6
      // per output, so six are read between outputs.
      while (phase_ >= 1) {
        ring_[position_] = pending_[consumed++];
        position_ = (position_ + 1) % 5;
        phase_ -= 1;
      }
      const float h = static_cast<float>(phase_);
      float sum = 0;
      // position_ points at the oldest sample here, so k = -2 is the oldest and k = 2 the newest.
      // The output lies h past the middle one; at h = 0 that one has weight 1 and the others 0,
      // hence the delay of two samples.
      for (int k = -2; k <= 2; ++k) {
        float weight = 1;
        for (int j = -2; j <= 2; ++j)
          if (j != k) weight *= (h - static_cast<float>(j)) / static_cast<float>(k - j);
        sum += ring_[(position_ + k + 2) % 5] * weight;
      }
      out.push_back(sum);
      phase_ += in_ / out_;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(consumed));
    // Going up, the filter runs after the interpolation, so in both directions it works at the
    // higher rate its cutoff was set for.
    if (in_ < out_)
      for (float& y : out) y = filter(y);
    return {out.begin(), out.end()};
  }

 private:
  float filter(float x) {
    double y = b_[0] * x + b_[1] * x1_ + b_[2] * x2_ - a_[1] * y1_ - a_[2] * y2_;
    // The zeroed value also goes into y1_, so the feedback really reaches zero once the input is
    // silent.
    if (std::fabs(y) <= 1e-8) y = 0;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return static_cast<float>(y);
  }

  double in_, out_;
  std::deque<float> pending_;
  float ring_[5] = {};
  int position_ = 0;
  double phase_ = 1;
  double b_[3], a_[3] = {1, 0, 0};
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

std::vector<double> processOnce(LagrangeRateConverter& converter, const std::vector<double>& input) {
  std::copy(input.begin(), input.end(), converter.input.begin());
  const int n = converter.process(static_cast<int>(input.size()));
  return {converter.output(), converter.output() + n};
}

TEST(LagrangeRateConverterTest, MatchesTheDirectTranscriptionOverRatesAndCallSizes) {
  const double pairs[][2] = {{44100, 48000}, {48000, 44100}, {96000, 48000}, {22050, 48000}, {48000, 8000}};
  std::mt19937 random(3);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::uniform_int_distribution<int> callSize(0, 700);
  for (const auto& pair : pairs) {
    LagrangeRateConverter converter(pair[0], pair[1]);
    ReferenceLagrange reference(pair[0], pair[1]);
    for (int call = 0; call < 200; ++call) {
      std::vector<double> input(static_cast<std::size_t>(callSize(random)));
      for (double& x : input) x = uniform(random);
      const auto ours = processOnce(converter, input);
      const auto expected = reference.process(input);
      ASSERT_EQ(ours.size(), expected.size()) << pair[0] << " -> " << pair[1] << ", call " << call;
      for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(ours[i], expected[i], 1e-5) << pair[0] << " -> " << pair[1] << ", call " << call << ", i " << i;
    }
  }
}

TEST(LagrangeRateConverterTest, FirstCallOf64At44100To48000Gives69) {
  LagrangeRateConverter converter(44100, 48000);
  EXPECT_EQ(processOnce(converter, test::sine(440, 44100, 64)).size(), 69u);
  EXPECT_EQ(converter.latency(), 2);
}

TEST(LagrangeRateConverterTest, ZerosGiveExactZeros) {
  for (const auto& pair : {std::pair{44100.0, 48000.0}, std::pair{48000.0, 44100.0}, std::pair{96000.0, 48000.0}}) {
    LagrangeRateConverter converter(pair.first, pair.second);
    // A tone first, so the filter holds state that must decay to exactly 0.
    processOnce(converter, test::sine(1000, pair.first, 4000));
    std::vector<double> zeros(64, 0.0);
    // 25600 zeros let the tail die out; the ten calls after them must be exact.
    for (int call = 0; call < 400; ++call) processOnce(converter, zeros);
    for (int call = 0; call < 10; ++call)
      for (double y : processOnce(converter, zeros)) ASSERT_EQ(y, 0.0) << pair.first << " -> " << pair.second;
  }
}

TEST(LagrangeRateConverterTest, EqualRatesGiveTheSampleTwoBeforeTheNewest) {
  LagrangeRateConverter converter(48000, 48000);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  // Two zeros stand for the empty ring: the first output is history[3 - 3] = 0, and the third
  // output is the first input.
  std::vector<float> history = {0.0f, 0.0f};
  for (int call : {1, 64, 7, 300, 0, 64}) {
    std::vector<double> input(static_cast<std::size_t>(call));
    for (double& x : input) x = uniform(random);
    const auto out = processOnce(converter, input);
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      history.push_back(static_cast<float>(input[i]));
      EXPECT_EQ(out[i], history[history.size() - 3]);
    }
  }
}

TEST(LagrangeRateConverterTest, RefusesCallsBeyondItsLimits) {
#ifdef NDEBUG
  LagrangeRateConverter converter(8000, 48000);
  EXPECT_EQ(converter.process(4096), 0);  // would give 24576 outputs
  EXPECT_EQ(converter.process(-1), 0);
  EXPECT_EQ(converter.process(4097), 0);
  // Nothing was consumed: the next call behaves like a first call.
  EXPECT_EQ(processOnce(converter, test::sine(440, 8000, 64)).size(), 384u);
#else
  LagrangeRateConverter converter(8000, 48000);
  EXPECT_DEATH(converter.process(4096), "4096");
#endif
}

}  // namespace
}  // namespace morvanta
