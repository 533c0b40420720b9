// The FFT passes with four complex values per vector: AVX2/FMA. Built with
// -mavx2 -mfma and run only where hostSupportsAvx2Fma() holds.

#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "engine/tensor/numeric/FftVariants.h"

namespace morvanta {
namespace {

#include "engine/tensor/numeric/FftKernels128.inl"

// 4 x 4 complex values (64-bit lanes) transposed: t[c] lane r = m[r] lane c.
inline void transpose4(const __m256d* m, __m256d* t) {
  const __m256d t0 = _mm256_unpacklo_pd(m[0], m[1]), t1 = _mm256_unpackhi_pd(m[0], m[1]);
  const __m256d t2 = _mm256_unpacklo_pd(m[2], m[3]), t3 = _mm256_unpackhi_pd(m[2], m[3]);
  t[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
  t[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
  t[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
  t[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

inline __m256 swapPairs4(__m256 v) { return _mm256_permute_ps(v, 0xb1); }
inline __m256 timesI4(__m256 v) {
  return _mm256_xor_ps(swapPairs4(v), _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f));
}
// Multiplies four complex values by the constants (c[l], s[l]).
inline __m256 rotate4(__m256 a, const float* c, const float* s) {
  const __m256 re = _mm256_setr_ps(c[0], c[0], c[1], c[1], c[2], c[2], c[3], c[3]);
  const __m256 im = _mm256_setr_ps(s[0], s[0], s[1], s[1], s[2], s[2], s[3], s[3]);
  return _mm256_fmaddsub_ps(a, re, _mm256_mul_ps(swapPairs4(a), im));
}
// [u0, u1 | u2, u3] -> [u0 + u1, u0 - u1 | u2 + u3, u2 - u3]
inline __m256 butterflyPairs4(__m256 v) {
  return _mm256_add_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 1, 0)),
                       _mm256_xor_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 3, 2)),
                                     _mm256_setr_ps(0.0f, 0.0f, -0.0f, -0.0f, 0.0f, 0.0f, -0.0f, -0.0f)));
}

struct Lanes {
  using V = __m256;
  static constexpr int kWidth = 4;

  // Real parts and imaginary parts of the four twiddles, each duplicated
  // over its value's two lanes.
  struct Twiddle {
    __m256 re, im;
  };
  struct Step {
    __m256 c, s;
  };

  // From four rotations (c, s) in double precision.
  template <typename R>
  static Twiddle seed(const R* r) {
    const __m256 pairs = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_setr_pd(r[2].c, r[2].s, r[3].c, r[3].s)),
                                         _mm256_cvtpd_ps(_mm256_setr_pd(r[0].c, r[0].s, r[1].c, r[1].s)));
    return {_mm256_moveldup_ps(pairs), _mm256_movehdup_ps(pairs)};
  }
  template <typename R>
  static Step makeStep(R r) {
    return {_mm256_set1_ps(static_cast<float>(r.c)), _mm256_set1_ps(static_cast<float>(r.s))};
  }
  // The twiddles turned by the rotation r.
  template <typename R>
  static Twiddle rotateTwiddle(const Twiddle& t, R r) {
    return advance(t, makeStep(r));
  }
  static Twiddle advance(Twiddle t, const Step& step) {
    return {_mm256_fmsub_ps(t.re, step.c, _mm256_mul_ps(t.im, step.s)),
            _mm256_fmadd_ps(t.re, step.s, _mm256_mul_ps(t.im, step.c))};
  }
  static V cmul(V a, const Twiddle& t) {
    return _mm256_fmaddsub_ps(a, t.re, _mm256_mul_ps(_mm256_permute_ps(a, 0xb1), t.im));
  }
  static V timesI(V v) {
    return _mm256_xor_ps(_mm256_permute_ps(v, 0xb1),
                         _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f));
  }
  // The weights (1 + i e) / 2 of the real passes, conjugated for the inverse.
  template <bool Inverse>
  static Twiddle realWeights(const Twiddle& e) {
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 im = _mm256_mul_ps(half, e.re);
    return {_mm256_fnmadd_ps(half, e.im, half), Inverse ? _mm256_xor_ps(im, _mm256_set1_ps(-0.0f)) : im};
  }
  // Multiplies the four values by the constants (c[l], s[l]).
  static V rotate(V a, const float* c, const float* s) { return rotate4(a, c, s); }
  static V conj(V v) { return _mm256_xor_ps(v, _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f)); }
  // The four complex values in the opposite order.
  static V reverse(V v) { return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), 0x1b)); }
  static V load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static V add(V a, V b) { return _mm256_add_ps(a, b); }
  static V sub(V a, V b) { return _mm256_sub_ps(a, b); }

  // 8 points in two registers, bit-reversed output: the split-radix stage,
  // a 4-point DFT within the first register and two 2-point DFTs in the
  // second.
  template <int Sign>
  static void leaf8(float* x) {
    constexpr float r2 = 0.70710677f, s = static_cast<float>(Sign);
    const __m256 a = _mm256_loadu_ps(x), b = _mm256_loadu_ps(x + 8);
    const __m256 sum = _mm256_add_ps(a, b);   // (a0 + a2, a1 + a3) as points 0 .. 3
    const __m256 diff = _mm256_sub_ps(a, b);  // [d02 | d13]
    const __m256 d02 = _mm256_permute2f128_ps(diff, diff, 0x00);
    const __m256 j13 = timesI4(_mm256_permute2f128_ps(diff, diff, 0x11));
    const __m256 signs = Sign > 0 ? _mm256_setr_ps(0.0f, 0.0f, 0.0f, 0.0f, -0.0f, -0.0f, -0.0f, -0.0f)
                                  : _mm256_setr_ps(-0.0f, -0.0f, -0.0f, -0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const __m256 z = _mm256_add_ps(d02, _mm256_xor_ps(j13, signs));  // [z1 | z3]
    const float c[4] = {1.0f, r2, 1.0f, -r2}, si[4] = {0.0f, s * r2, 0.0f, s * r2};
    _mm256_storeu_ps(x + 8, butterflyPairs4(rotate4(z, c, si)));
    _mm256_storeu_ps(x, dft4InRegister<Sign>(sum));
  }

  // 16 points in four registers, bit-reversed output: one radix-4 stage with
  // the outputs placed (y0, y2, y1, y3), then four 4-point DFTs computed
  // across the transposed registers.
  template <int Sign>
  static void leaf16(float* x) {
    constexpr float c8 = 0.9238795f, s8 = 0.38268343f, r2 = 0.70710677f, s = static_cast<float>(Sign);
    const __m256 a0 = _mm256_loadu_ps(x), a1 = _mm256_loadu_ps(x + 8);
    const __m256 a2 = _mm256_loadu_ps(x + 16), a3 = _mm256_loadu_ps(x + 24);
    const __m256 s02 = _mm256_add_ps(a0, a2), d02 = _mm256_sub_ps(a0, a2);
    const __m256 s13 = _mm256_add_ps(a1, a3), j13 = timesI4(_mm256_sub_ps(a1, a3));
    const float c2[4] = {1.0f, r2, 0.0f, -r2}, s2[4] = {0.0f, s * r2, s, s * r2};
    const float c1[4] = {1.0f, c8, r2, s8}, s1[4] = {0.0f, s * s8, s * r2, s * c8};
    const float c3[4] = {1.0f, s8, -r2, -c8}, s3[4] = {0.0f, s * c8, s * r2, -s * s8};
    __m256d rows[4] = {
        _mm256_castps_pd(_mm256_add_ps(s02, s13)),
        _mm256_castps_pd(rotate4(_mm256_sub_ps(s02, s13), c2, s2)),
        _mm256_castps_pd(rotate4(Sign > 0 ? _mm256_add_ps(d02, j13) : _mm256_sub_ps(d02, j13), c1, s1)),
        _mm256_castps_pd(rotate4(Sign > 0 ? _mm256_sub_ps(d02, j13) : _mm256_add_ps(d02, j13), c3, s3)),
    };
    __m256d columns[4];
    transpose4(rows, columns);
    const __m256 k0 = _mm256_castpd_ps(columns[0]), k1 = _mm256_castpd_ps(columns[1]);
    const __m256 k2 = _mm256_castpd_ps(columns[2]), k3 = _mm256_castpd_ps(columns[3]);
    const __m256 t02 = _mm256_add_ps(k0, k2), u02 = _mm256_sub_ps(k0, k2);
    const __m256 t13 = _mm256_add_ps(k1, k3), v13 = timesI4(_mm256_sub_ps(k1, k3));
    const __m256d outputs[4] = {
        _mm256_castps_pd(_mm256_add_ps(t02, t13)),                                       // X0 of each row
        _mm256_castps_pd(_mm256_sub_ps(t02, t13)),                                       // X2
        _mm256_castps_pd(Sign > 0 ? _mm256_add_ps(u02, v13) : _mm256_sub_ps(u02, v13)),  // X1
        _mm256_castps_pd(Sign > 0 ? _mm256_sub_ps(u02, v13) : _mm256_add_ps(u02, v13)),  // X3
    };
    transpose4(outputs, rows);
    for (int r = 0; r < 4; ++r) _mm256_storeu_ps(x + 8 * r, _mm256_castpd_ps(rows[r]));
  }

 private:
  // A 4-point DFT of the four points of v, outputs in bit-reversed order.
  template <int Sign>
  static __m256 dft4InRegister(__m256 v) {
    const __m256 low = _mm256_permute2f128_ps(v, v, 0x00), high = _mm256_permute2f128_ps(v, v, 0x11);
    const __m256 t =
        _mm256_add_ps(low, _mm256_xor_ps(high, _mm256_setr_ps(0.0f, 0.0f, 0.0f, 0.0f, -0.0f, -0.0f, -0.0f, -0.0f)));
    // (s02, s13 | d02, d13) with d13 turned by Sign * i.
    const __m256 turned = _mm256_xor_ps(timesI4(t), _mm256_set1_ps(Sign > 0 ? 0.0f : -0.0f));
    return butterflyPairs4(_mm256_blend_ps(t, turned, 0xc0));
  }

 public:
  // A 4 x 4 block of complex values (64-bit lanes), one row a register.
  struct Block {
    __m256d rows[4];
  };
  // Column c of the block whose rows lie `stride` floats apart, in row c,
  // the rows taken in the order (0, 2, 1, 3).
  static Block loadReversedTranspose(const float* x, std::size_t stride) {
    const __m256d r0 = _mm256_castps_pd(_mm256_loadu_ps(x));
    const __m256d r1 = _mm256_castps_pd(_mm256_loadu_ps(x + 2 * stride));
    const __m256d r2 = _mm256_castps_pd(_mm256_loadu_ps(x + stride));
    const __m256d r3 = _mm256_castps_pd(_mm256_loadu_ps(x + 3 * stride));
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    return {{_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
             _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)}};
  }
  // Row r of the block at x <- row (0, 2, 1, 3)[r] of t.
  static void storeReversedRows(float* x, std::size_t stride, const Block& t) {
    _mm256_storeu_ps(x, _mm256_castpd_ps(t.rows[0]));
    _mm256_storeu_ps(x + stride, _mm256_castpd_ps(t.rows[2]));
    _mm256_storeu_ps(x + 2 * stride, _mm256_castpd_ps(t.rows[1]));
    _mm256_storeu_ps(x + 3 * stride, _mm256_castpd_ps(t.rows[3]));
  }
};

#include "engine/tensor/numeric/FftPasses.inl"
#include "engine/tensor/numeric/FftRealPasses.inl"

}  // namespace

const FftVariant& avx2Fft() {
  static constexpr FftVariant variant{complexEntry, realEntry, "avx2"};
  return variant;
}

}  // namespace morvanta
