#include "engine/voice/ZeroPhaseDecimator.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/cpu/HostFeatures.h"
#include "engine/voice/BiquadCascade4.h"
#include "engine/voice/ZeroPhaseKernels.h"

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

using Vec8 = std::array<double, 8>;

// The cascade as s' = A s + B x, y = C s + D x.
struct StateSpace {
  double a[8][8];
  Vec8 b, c;
  double d;
};

StateSpace stateSpace() {
  StateSpace m{};
  for (int j = 0; j < 8; ++j) {
    Vec8 s{};
    s[j] = 1.0;
    m.c[j] = runBiquadCascade4(s.data(), ZeroPhaseDecimator::kCoefficients, 0.0);
    for (int r = 0; r < 8; ++r) m.a[r][j] = s[r];
  }
  Vec8 s{};
  m.d = runBiquadCascade4(s.data(), ZeroPhaseDecimator::kCoefficients, 1.0);
  m.b = s;
  return m;
}

Vec8 timesA(const StateSpace& m, const Vec8& v) {  // A v
  Vec8 out{};
  for (int r = 0; r < 8; ++r)
    for (int j = 0; j < 8; ++j) out[r] += m.a[r][j] * v[j];
  return out;
}

Vec8 rowTimesA(const StateSpace& m, const Vec8& row) {  // row A
  Vec8 out{};
  for (int j = 0; j < 8; ++j)
    for (int r = 0; r < 8; ++r) out[j] += row[r] * m.a[r][j];
  return out;
}

ZeroPhaseBlockMatrices buildBlockMatrices() {
  const StateSpace m = stateSpace();
  ZeroPhaseBlockMatrices out{};
  Vec8 rows[9];  // C A^i
  rows[0] = m.c;
  for (int i = 1; i < 9; ++i) rows[i] = rowTimesA(m, rows[i - 1]);
  double h[8];
  h[0] = m.d;
  for (int i = 1; i < 8; ++i) {
    h[i] = 0.0;
    for (int r = 0; r < 8; ++r) h[i] += rows[i - 1][r] * m.b[r];
  }
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      out.observe[8 * j + i] = static_cast<float>(rows[i][j]);
      out.impulse[8 * j + i] = i >= j ? static_cast<float>(h[i - j]) : 0.0f;
    }
  for (int j = 0; j < 8; ++j)
    for (int t = 0; t < 8; ++t) {
      out.observeReversed[8 * j + t] = out.observe[8 * j + 7 - t];
      out.impulseReversed[8 * j + t] = out.impulse[8 * j + 7 - t];
    }
  // Column j of A^8, and A^(7-k) B.
  for (int j = 0; j < 8; ++j) {
    Vec8 v{};
    v[j] = 1.0;
    for (int p = 0; p < 8; ++p) v = timesA(m, v);
    for (int r = 0; r < 8; ++r) out.advance[8 * j + r] = static_cast<float>(v[r]);
  }
  Vec8 v = m.b;
  for (int k = 7; k >= 0; --k) {
    for (int r = 0; r < 8; ++r) out.drive[8 * k + r] = static_cast<float>(v[r]);
    v = timesA(m, v);
  }
  return out;
}

// Rows C A^m of the response to a state change, m = 0, 1, ..., until they
// stay below this size: beyond it the change is far below a float's
// resolution of the samples it is added to.
constexpr double kNegligibleResponse = 1e-20;

std::vector<Vec8> responseRows(int count) {
  const StateSpace m = stateSpace();
  std::vector<Vec8> rows;
  Vec8 row = m.c;
  int lastLarge = -1;
  for (int i = 0; i < count; ++i) {
    rows.push_back(row);
    for (double v : row)
      if (std::fabs(v) >= kNegligibleResponse) lastLarge = i;
    row = rowTimesA(m, row);
  }
  rows.resize(static_cast<std::size_t>(lastLarge + 1));
  return rows;
}

}  // namespace

const ZeroPhaseBlockMatrices& zeroPhaseBlockMatrices() {
  static const ZeroPhaseBlockMatrices matrices = buildBlockMatrices();
  return matrices;
}

const float ZeroPhaseDecimator::kCoefficients[5 * kSections] = {
    0.00525377644f, 0.00745188212f, 0.00525377644f, -0.7400859f,   0.151248291f,  //
    1.0f,           -0.319195926f,  1.0f,           -0.933036149f, 0.321022063f,  //
    1.0f,           -1.02213538f,   1.0f,           -1.20091498f,  0.569272876f,  //
    1.0f,           -1.24531376f,   1.0f,           -1.46523571f,  0.844337285f,
};

const float ZeroPhaseDecimator::kSteadyState[2 * kSections] = {
    0.038425885f, -0.0013526981f, 0.14554617f, -0.017066f, 0.3131043f, -0.096737079f, 0.49766988f, -0.34200716f,
};

ZeroPhaseDecimator::ZeroPhaseDecimator(int lookahead, Kernels kernels)
    : lookahead_(lookahead), wide_(kernels == Kernels::kHost && hostSupportsAvx2Fma()) {
  ENGINE_CHECK(lookahead_ >= 0, "ZeroPhaseDecimator: negative lookahead");
  if (wide_) matrices_ = &zeroPhaseBlockMatrices();
  const std::size_t l = static_cast<std::size_t>(lookahead_);
  cached_.resize(l);
  fresh_.resize(l);
  // The response of the oldest L outputs to the backward state with which
  // the next pass enters them; position p (0 ... L - 1) takes row L - 1 - p.
  const std::vector<Vec8> rows = responseRows(lookahead_);
  responseCount_ = static_cast<int>(rows.size());
  responseRows_.resize(8 * rows.size());
  for (std::size_t m = 0; m < rows.size(); ++m)
    for (int j = 0; j < 8; ++j) responseRows_[8 * m + static_cast<std::size_t>(j)] = static_cast<float>(rows[m][j]);
  if (wide_) {
    // Whole groups of eight positions from the top down, in position order.
    groups_ = std::min((responseCount_ + 7) / 8, lookahead_ / 8);
    groupStart_ = lookahead_ - 8 * groups_;
    responseGroups_.assign(64 * static_cast<std::size_t>(groups_), 0.0f);
    for (int g = 0; g < groups_; ++g)
      for (int t = 0; t < 8; ++t) {
        const int m = lookahead_ - 1 - (groupStart_ + 8 * g + t);
        if (m >= responseCount_) continue;
        for (int j = 0; j < 8; ++j) responseGroups_[64 * g + 8 * j + t] = responseRows_[8 * m + j];
      }
  } else {
    groups_ = 0;
    groupStart_ = lookahead_;
  }
  reset();
}

void ZeroPhaseDecimator::reset() {
  first_ = true;
  padded_ = false;
  cacheValid_ = false;
  loadSteadyState(forwardState_, 0.0f);
  input_.clear();
  forward_.clear();
}

void ZeroPhaseDecimator::runForward(float* state, const float* x, int n, float* y) const {
  if (!wide_) {
    runCascade(state, kCoefficients, x, 1, n, y, 1);
    return;
  }
  const int blocks = n / 8;
  zeroPhaseForwardAvx2(*matrices_, state, x, blocks, y);
  for (int i = 8 * blocks; i < n; ++i) y[i] = runBiquadCascade4(state, kCoefficients, x[i]);
}

void ZeroPhaseDecimator::runBackward(float* state, const float* x, int n, float* y) const {
  if (n <= 0) return;
  if (!wide_) {
    runCascade(state, kCoefficients, x + (n - 1), -1, n, y + (n - 1), -1);
    return;
  }
  const int rest = n % 8;
  zeroPhaseBackwardAvx2(*matrices_, state, x + rest, n / 8, y + rest);
  for (int i = rest - 1; i >= 0; --i) y[i] = runBiquadCascade4(state, kCoefficients, x[i]);
}

void ZeroPhaseDecimator::addResponse(const float* delta, float* y) const {
  for (int p = 0; p < groupStart_; ++p) {
    const int m = lookahead_ - 1 - p;
    float sum = cached_[static_cast<std::size_t>(p)];
    if (m < responseCount_) {
      const float* row = responseRows_.data() + 8 * m;
      for (int j = 0; j < 8; ++j) sum += row[j] * delta[j];
    }
    y[p] = sum;
  }
  if (groups_ > 0)
    zeroPhaseAddResponseAvx2(responseGroups_.data(), delta, cached_.data() + groupStart_, groups_, y + groupStart_);
}

void ZeroPhaseDecimator::filterBlock(std::vector<float>& filtered, const float* x, int n, bool ended) {
  const int l = lookahead_;
  if (n > 0) {
    if (first_) loadSteadyState(forwardState_, x[0]);
    input_.insert(input_.end(), x, x + n);
    const std::size_t at = forward_.size();
    forward_.resize(at + static_cast<std::size_t>(n));
    runForward(forwardState_, x, n, forward_.data() + at);
    first_ = false;
  }
  if (ended && !padded_ && !input_.empty() && l > 0) {
    // Pad the stream with its last value so that its last L samples get
    // their backward pass too.
    const std::size_t at = input_.size();
    input_.resize(at + static_cast<std::size_t>(l), input_.back());
    forward_.resize(at + static_cast<std::size_t>(l));
    runForward(forwardState_, input_.data() + at, l, forward_.data() + at);
    padded_ = true;
  }

  const int b = static_cast<int>(forward_.size());
  if (!(b >= 2 * l || (ended && b > l))) return;

  // The backward pass starts at the newest sample from the steady state of
  // the last input and warms up over the newest L forward outputs. Those
  // warm-up outputs are the next pass's outputs for the same samples, except
  // for the response to the difference between the state that pass enters
  // them with and this steady start: they are kept, and the next pass adds
  // that response instead of running over them again.
  loadSteadyState(backwardState_, input_.back());
  runBackward(backwardState_, forward_.data() + (b - l), l, fresh_.data());
  const bool reuse = cacheValid_ && b >= 2 * l && l > 0;
  const int fromCache = reuse ? l : 0;
  const std::size_t start = filtered.size();
  filtered.resize(start + static_cast<std::size_t>(b - l));
  runBackward(backwardState_, forward_.data() + fromCache, b - l - fromCache, filtered.data() + start + fromCache);
  if (reuse) {
    float delta[2 * kSections];
    for (int j = 0; j < 2 * kSections; ++j) delta[j] = backwardState_[j] - kSteadyState[j] * cachedFrom_;
    addResponse(delta, filtered.data() + start);
  }
  std::swap(cached_, fresh_);
  cachedFrom_ = input_.back();
  cacheValid_ = l > 0;

  forward_.erase(forward_.begin(), forward_.begin() + (b - l));
  input_.erase(input_.begin(), input_.begin() + (b - l));
}

}  // namespace morvanta
