#pragma once

#include <vector>

namespace morvanta {

// The low-pass filter in front of LfGlottalSource's 4:1 decimation: an
// eighth-order inverse Chebyshev cascade (unit gain at DC, -3.7 dB at 20 kHz
// and -55 dB from about 27 kHz at 192 kHz) run forward as samples arrive and
// backward over blocks with a lookahead of L samples, so that its phase
// cancels and filtered sample i belongs to the instant of input sample i.
// Output lags the input by L samples; at the end of a stream the input is
// padded with its last value so that every sample is delivered. Both passes
// start from the steady state of the first (forward) or last (backward)
// value, so a constant input comes out unchanged from the first sample.
//
// Its queues only grow to their working size and keep their storage.
class ZeroPhaseDecimator {
 public:
  static constexpr int kSections = 4;
  static const float kCoefficients[5 * kSections];
  // The cascade's states for a constant input of 1, two per section.
  static const float kSteadyState[2 * kSections];

  explicit ZeroPhaseDecimator(int lookahead);

  // Start of a stream: empties the queues, arms the first-sample start.
  void reset();
  // Filters x[0 ... n - 1] and appends what is complete to `filtered`.
  void filterBlock(std::vector<float>& filtered, const float* x, int n, bool ended);

  int lookahead() const { return lookahead_; }
  // Forward outputs waiting for their backward pass.
  int pending() const { return static_cast<int>(forward_.size()); }

 private:
  int lookahead_;
  bool first_ = true;
  bool padded_ = false;
  float forwardState_[2 * kSections];
  float backwardState_[2 * kSections];
  std::vector<float> input_;
  std::vector<float> forward_;
};

}  // namespace morvanta
