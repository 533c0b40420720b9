#pragma once

// The light converter of the realtime chain: five-point Lagrange
// interpolation plus a second-order Butterworth low-pass at the lower rate's
// Nyquist frequency (before interpolating when the rate goes down, after it
// when the rate goes up). Every output lies two input samples behind the
// newest sample consumed, so latency() is 2. It produces output from the first
// call on and never more than 4096 samples per call.

#include <array>
#include <vector>

#include "runtime/RateConverter.h"

namespace morvanta {

class LagrangeRateConverter final : public RateConverter {
 public:
  static constexpr int kMaxInput = 4096;
  static constexpr int kMaxOutput = 4096;

  // Both rates finite, above 0, and within a factor of 256 of each other.
  LagrangeRateConverter(double inRate, double outRate);

  // A call that would give more than kMaxOutput samples is refused: it
  // answers 0 and consumes nothing.
  int process(int count) override;
  int latency() const override { return 2; }
  const double* output() const override { return output_.data(); }

 private:
  // Five most recently consumed samples, oldest first, stand in front of
  // the unconsumed ones, so interpolation reads one contiguous window.
  static constexpr int kHistory = 5;

  void filter(float* samples, int count);

  double inRate_;
  double outRate_;
  double step_;  // input samples per output sample
  std::vector<float> pending_;
  int pendingEnd_ = kHistory;  // history + unconsumed samples
  std::vector<float> floatOut_;
  std::vector<double> output_;
  double phase_ = 1.0;
  // x[n-1], x[n-2], y[n-1], y[n-2]
  std::array<double, 4> state_{};
  double b0_, b1_, b2_, a1_, a2_;
};

}  // namespace morvanta
