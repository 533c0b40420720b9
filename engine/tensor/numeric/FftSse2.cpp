// The FFT passes with two complex values per vector: SSE2, any x86-64 processor.

#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "engine/tensor/numeric/FftVariants.h"

namespace morvanta {
namespace {

#include "engine/tensor/numeric/FftKernels128.inl"

struct Lanes {
  using V = __m128;
  static constexpr int kWidth = 2;

  // (re, re, re, re) and (-im, im, -im, im) of the two twiddles.
  struct Twiddle {
    __m128 re, im;
  };
  struct Step {
    __m128 c, sa, sb;
  };

  // From two rotations (c, s) in double precision.
  template <typename R>
  static Twiddle seed(const R* r) {
    const __m128 pairs =
        _mm_movelh_ps(_mm_cvtpd_ps(_mm_setr_pd(r[0].c, r[0].s)), _mm_cvtpd_ps(_mm_setr_pd(r[1].c, r[1].s)));
    return {_mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 2, 0, 0)),
            _mm_xor_ps(_mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(3, 3, 1, 1)), _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f))};
  }
  template <typename R>
  static Step makeStep(R r) {
    const float c = static_cast<float>(r.c), s = static_cast<float>(r.s);
    return {_mm_set1_ps(c), _mm_setr_ps(s, -s, s, -s), _mm_setr_ps(-s, s, -s, s)};
  }
  // The twiddles turned by the rotation r.
  template <typename R>
  static Twiddle rotateTwiddle(const Twiddle& t, R r) {
    return advance(t, makeStep(r));
  }
  static Twiddle advance(Twiddle t, const Step& step) {
    return {_mm_add_ps(_mm_mul_ps(t.re, step.c), _mm_mul_ps(t.im, step.sa)),
            _mm_add_ps(_mm_mul_ps(t.im, step.c), _mm_mul_ps(t.re, step.sb))};
  }
  static V cmul(V a, const Twiddle& t) {
    return _mm_add_ps(_mm_mul_ps(a, t.re), _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)), t.im));
  }
  static V timesI(V v) {
    return _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f));
  }
  // The weights (1 + i e) / 2 of the real passes, conjugated for the inverse.
  template <bool Inverse>
  static Twiddle realWeights(const Twiddle& e) {
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 re = _mm_sub_ps(half, _mm_mul_ps(half, _mm_xor_ps(e.im, _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f))));
    const __m128 im = _mm_mul_ps(half, _mm_xor_ps(e.re, Inverse ? _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f)
                                                                : _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f)));
    return {re, im};
  }
  // Multiplies the two values by the constants (c[l], s[l]).
  static V rotate(V a, const float* c, const float* s) { return rotate2(a, c[0], s[0], c[1], s[1]); }
  static V conj(V v) { return _mm_xor_ps(v, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f)); }
  // The two complex values in the opposite order.
  static V reverse(V v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)); }
  static V load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, V v) { _mm_storeu_ps(p, v); }
  static V add(V a, V b) { return _mm_add_ps(a, b); }
  static V sub(V a, V b) { return _mm_sub_ps(a, b); }

  template <int Sign>
  static void leaf8(float* x) {
    sseLeaf8<Sign>(x);
  }
  template <int Sign>
  static void leaf16(float* x) {
    sseLeaf16<Sign>(x);
  }

  // A 4 x 4 block of complex values, one row in two registers.
  struct Block {
    __m128 halves[8];
  };
  // Column c of the block whose rows lie `stride` floats apart, in row c,
  // the rows taken in the order (0, 2, 1, 3).
  static Block loadReversedTranspose(const float* x, std::size_t stride) {
    const float* rows[4] = {x, x + 2 * stride, x + stride, x + 3 * stride};
    __m128 l[4], h[4];
    for (int r = 0; r < 4; ++r) {
      l[r] = _mm_loadu_ps(rows[r]);
      h[r] = _mm_loadu_ps(rows[r] + 4);
    }
    return {{_mm_movelh_ps(l[0], l[1]), _mm_movelh_ps(l[2], l[3]), _mm_movehl_ps(l[1], l[0]), _mm_movehl_ps(l[3], l[2]),
             _mm_movelh_ps(h[0], h[1]), _mm_movelh_ps(h[2], h[3]), _mm_movehl_ps(h[1], h[0]),
             _mm_movehl_ps(h[3], h[2])}};
  }
  // Row r of the block at x <- row (0, 2, 1, 3)[r] of t.
  static void storeReversedRows(float* x, std::size_t stride, const Block& t) {
    const int order[4] = {0, 2, 1, 3};
    for (int r = 0; r < 4; ++r) {
      _mm_storeu_ps(x + static_cast<std::size_t>(r) * stride, t.halves[2 * order[r]]);
      _mm_storeu_ps(x + static_cast<std::size_t>(r) * stride + 4, t.halves[2 * order[r] + 1]);
    }
  }
};

#include "engine/tensor/numeric/FftPasses.inl"
#include "engine/tensor/numeric/FftRealPasses.inl"

}  // namespace

const FftVariant& sse2Fft() {
  static constexpr FftVariant variant{complexEntry, realEntry, "sse2"};
  return variant;
}

}  // namespace morvanta
