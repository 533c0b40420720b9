#pragma once

#include <vector>

namespace morvanta {

struct ZeroPhaseBlockMatrices;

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
//
// Where the processor has AVX2/FMA the cascade runs eight samples per step
// in block form (ZeroPhaseKernels.h), and each backward pass reuses the
// previous pass's warm-up over the same samples, adding only the response to
// the state it enters them with. Results match the sample-by-sample passes
// within float rounding.
class ZeroPhaseDecimator {
 public:
  // kPortable runs the sample-by-sample cascade everywhere (tests compare
  // both forms on one machine).
  enum class Kernels { kHost, kPortable };

  static constexpr int kSections = 4;
  static const float kCoefficients[5 * kSections];
  // The cascade's states for a constant input of 1, two per section.
  static const float kSteadyState[2 * kSections];

  explicit ZeroPhaseDecimator(int lookahead, Kernels kernels = Kernels::kHost);

  // Start of a stream: empties the queues, arms the first-sample start.
  void reset();
  // Filters x[0 ... n - 1] and appends what is complete to `filtered`.
  void filterBlock(std::vector<float>& filtered, const float* x, int n, bool ended);

  int lookahead() const { return lookahead_; }
  // Forward outputs waiting for their backward pass.
  int pending() const { return static_cast<int>(forward_.size()); }

 private:
  void runForward(float* state, const float* x, int n, float* y) const;
  // From x[n - 1] down to x[0]; y[i] is the output at x[i].
  void runBackward(float* state, const float* x, int n, float* y) const;
  // y[p] = cached_[p] + the response at p to the state change delta.
  void addResponse(const float* delta, float* y) const;

  int lookahead_;
  bool wide_;
  const ZeroPhaseBlockMatrices* matrices_ = nullptr;
  bool cacheValid_ = false;
  float cachedFrom_ = 0.0f;  // the last input when cached_ was computed
  bool first_ = true;
  bool padded_ = false;
  float forwardState_[2 * kSections];
  float backwardState_[2 * kSections];
  std::vector<float> input_;
  std::vector<float> forward_;
  // Backward outputs of the previous warm-up (the oldest L held samples) and
  // the buffer the next one is written to.
  std::vector<float> cached_;
  std::vector<float> fresh_;
  // Response rows C A^m, m = 0 ... responseCount_ - 1 (later ones are
  // negligible), row-major; and the same for positions groupStart_ ... L - 1
  // in groups of eight for the block kernel.
  int responseCount_ = 0;
  std::vector<float> responseRows_;
  int groups_ = 0;
  int groupStart_ = 0;
  std::vector<float> responseGroups_;
};

}  // namespace morvanta
