#include "engine/voice/ZeroPhaseDecimator.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

#include "engine/tensor/EngineCheck.h"
#include "engine/voice/BiquadCascade4.h"

namespace morvanta {
namespace {

void loadSteadyState(float* state, float value) {
  for (int i = 0; i < 2 * ZeroPhaseDecimator::kSections; ++i) state[i] = ZeroPhaseDecimator::kSteadyState[i] * value;
}

// The cascade over x[0], x[xStep], ... (n samples), writing each output to
// y[0], y[yStep], ... (y may be null). The four sections run as the four
// lanes of one vector, section l one sample behind section l - 1, so that
// their recursions overlap instead of waiting for each other; each section
// does exactly the operations of runBiquadCascade4 in the same order, so the
// results are the same to the bit.
void runCascade(float* state, const float* coefficients, const float* x, std::ptrdiff_t xStep, int n, float* y,
                std::ptrdiff_t yStep) {
  if (n <= 0) return;
  const float* c = coefficients;
  const __m128 b0 = _mm_setr_ps(c[0], c[5], c[10], c[15]);
  const __m128 b1 = _mm_setr_ps(c[1], c[6], c[11], c[16]);
  const __m128 b2 = _mm_setr_ps(c[2], c[7], c[12], c[17]);
  const __m128 a1 = _mm_setr_ps(c[3], c[8], c[13], c[18]);
  const __m128 a2 = _mm_setr_ps(c[4], c[9], c[14], c[19]);
  __m128 s1 = _mm_setr_ps(state[0], state[2], state[4], state[6]);
  __m128 s2 = _mm_setr_ps(state[1], state[3], state[5], state[7]);
  const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
  __m128 in = _mm_setzero_ps();  // lane l: the input of section l at this step
  const int steps = n + 3;
  for (int t = 0; t < steps; ++t) {
    in = _mm_move_ss(in, _mm_set_ss(t < n ? x[t * xStep] : 0.0f));
    const __m128 out = _mm_add_ps(_mm_mul_ps(b0, in), s1);
    __m128 next1 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(b1, in), s2), _mm_mul_ps(a1, out));
    __m128 next2 = _mm_sub_ps(_mm_mul_ps(b2, in), _mm_mul_ps(a2, out));
    if (t < 3 || t >= n) {
      // Filling or draining the pipeline: only sections with a sample at
      // this step (0 <= t - l < n) move on.
      const __m128i age = _mm_sub_epi32(_mm_set1_epi32(t), lanes);
      const __m128 valid = _mm_castsi128_ps(
          _mm_andnot_si128(_mm_cmplt_epi32(age, _mm_setzero_si128()), _mm_cmplt_epi32(age, _mm_set1_epi32(n))));
      next1 = _mm_or_ps(_mm_and_ps(valid, next1), _mm_andnot_ps(valid, s1));
      next2 = _mm_or_ps(_mm_and_ps(valid, next2), _mm_andnot_ps(valid, s2));
    }
    s1 = next1;
    s2 = next2;
    if (t >= 3 && y != nullptr) y[(t - 3) * yStep] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, _MM_SHUFFLE(3, 3, 3, 3)));
    // Each section's output is the next section's input at the next step.
    in = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(out), 4));
  }
  alignas(16) float a[4], b[4];
  _mm_store_ps(a, s1);
  _mm_store_ps(b, s2);
  for (int l = 0; l < 4; ++l) {
    state[2 * l] = a[l];
    state[2 * l + 1] = b[l];
  }
}

}  // namespace

const float ZeroPhaseDecimator::kCoefficients[5 * kSections] = {
    0.00525377644f, 0.00745188212f, 0.00525377644f, -0.7400859f,   0.151248291f,  //
    1.0f,           -0.319195926f,  1.0f,           -0.933036149f, 0.321022063f,  //
    1.0f,           -1.02213538f,   1.0f,           -1.20091498f,  0.569272876f,  //
    1.0f,           -1.24531376f,   1.0f,           -1.46523571f,  0.844337285f,
};

const float ZeroPhaseDecimator::kSteadyState[2 * kSections] = {
    0.038425885f, -0.0013526981f, 0.14554617f, -0.017066f, 0.3131043f, -0.096737079f, 0.49766988f, -0.34200716f,
};

ZeroPhaseDecimator::ZeroPhaseDecimator(int lookahead) : lookahead_(lookahead) {
  ENGINE_CHECK(lookahead_ >= 0, "ZeroPhaseDecimator: negative lookahead");
  reset();
}

void ZeroPhaseDecimator::reset() {
  first_ = true;
  padded_ = false;
  loadSteadyState(forwardState_, 0.0f);
  input_.clear();
  forward_.clear();
}

void ZeroPhaseDecimator::filterBlock(std::vector<float>& filtered, const float* x, int n, bool ended) {
  const int l = lookahead_;
  if (n > 0) {
    if (first_) loadSteadyState(forwardState_, x[0]);
    input_.insert(input_.end(), x, x + n);
    const std::size_t at = forward_.size();
    forward_.resize(at + static_cast<std::size_t>(n));
    runCascade(forwardState_, kCoefficients, x, 1, n, forward_.data() + at, 1);
    first_ = false;
  }
  if (ended && !padded_ && !input_.empty() && l > 0) {
    // Pad the stream with its last value so that its last L samples get
    // their backward pass too.
    const float last = input_.back();
    for (int i = 0; i < l; ++i) {
      input_.push_back(last);
      forward_.push_back(runBiquadCascade4(forwardState_, kCoefficients, last));
    }
    padded_ = true;
  }

  const int b = static_cast<int>(forward_.size());
  if (!(b >= 2 * l || (ended && b > l))) return;

  loadSteadyState(backwardState_, input_.back());
  for (int i = b - 1; i >= b - l; --i) runBiquadCascade4(backwardState_, kCoefficients, forward_[i]);
  const std::size_t start = filtered.size();
  filtered.resize(start + (b - l));
  for (int i = b - l - 1; i >= 0; --i)
    filtered[start + i] = runBiquadCascade4(backwardState_, kCoefficients, forward_[i]);

  forward_.erase(forward_.begin(), forward_.begin() + (b - l));
  input_.erase(input_.begin(), input_.begin() + (b - l));
}

}  // namespace morvanta
