// Two complex values in an SSE register: the 2-, 4-, 8- and 16-point
// kernels of the FFT. Included (inside an anonymous namespace) by the two
// builds of the FFT passes before their `Lanes`; see FftPasses.inl.

inline __m128 swapPairs(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
inline __m128 signMask(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
// i * v for both values: (re, im) -> (-im, re).
inline __m128 timesI2(__m128 v) { return _mm_xor_ps(swapPairs(v), signMask(-0.0f, 0.0f, -0.0f, 0.0f)); }
// [u, v] -> [u + v, u - v]
inline __m128 butterfly2(__m128 v) {
  return _mm_add_ps(_mm_movelh_ps(v, v), _mm_xor_ps(_mm_movehl_ps(v, v), signMask(0.0f, 0.0f, -0.0f, -0.0f)));
}
// Multiplies [a0, a1] by the constants (c0 + i s0, c1 + i s1).
inline __m128 rotate2(__m128 a, float c0, float s0, float c1, float s1) {
  return _mm_add_ps(_mm_mul_ps(a, _mm_setr_ps(c0, c0, c1, c1)),
                    _mm_mul_ps(swapPairs(a), _mm_setr_ps(-s0, s0, -s1, s1)));
}

// A 4-point DFT of [r0 = (a0, a1), r1 = (a2, a3)], outputs in bit-reversed
// order: r0 = (X0, X2), r1 = (X1, X3).
template <int Sign>
inline void dft4(__m128& r0, __m128& r1) {
  const __m128 sum = _mm_add_ps(r0, r1);   // (a0 + a2, a1 + a3)
  const __m128 diff = _mm_sub_ps(r0, r1);  // (a0 - a2, a1 - a3)
  r0 = butterfly2(sum);
  const __m128 d02 = _mm_movelh_ps(diff, diff);
  const __m128 d13 = timesI2(_mm_movehl_ps(diff, diff));
  r1 = _mm_add_ps(d02,
                  _mm_xor_ps(d13, Sign > 0 ? signMask(0.0f, 0.0f, -0.0f, -0.0f) : signMask(-0.0f, -0.0f, 0.0f, 0.0f)));
}

// 8 points in four registers, bit-reversed output: one split-radix stage,
// then a 4-point DFT and two 2-point ones.
template <int Sign>
inline void sseLeaf8(float* x) {
  constexpr float r2 = 0.70710677f;
  const __m128 a0 = _mm_loadu_ps(x), a1 = _mm_loadu_ps(x + 4), a2 = _mm_loadu_ps(x + 8), a3 = _mm_loadu_ps(x + 12);
  __m128 e0 = _mm_add_ps(a0, a2), e1 = _mm_add_ps(a1, a3);
  const __m128 d02 = _mm_sub_ps(a0, a2), j13 = timesI2(_mm_sub_ps(a1, a3));
  const __m128 z1 = Sign > 0 ? _mm_add_ps(d02, j13) : _mm_sub_ps(d02, j13);
  const __m128 z3 = Sign > 0 ? _mm_sub_ps(d02, j13) : _mm_add_ps(d02, j13);
  const __m128 q2 = butterfly2(rotate2(z1, 1.0f, 0.0f, r2, Sign * r2));
  const __m128 q3 = butterfly2(rotate2(z3, 1.0f, 0.0f, -r2, Sign * r2));
  dft4<Sign>(e0, e1);
  _mm_storeu_ps(x, e0);
  _mm_storeu_ps(x + 4, e1);
  _mm_storeu_ps(x + 8, q2);
  _mm_storeu_ps(x + 12, q3);
}

// 16 points in eight registers, bit-reversed output: one radix-4 stage with
// the outputs placed (y0, y2, y1, y3), then four 4-point DFTs.
template <int Sign>
inline void sseLeaf16(float* x) {
  constexpr float c8 = 0.9238795f, s8 = 0.38268343f, r2 = 0.70710677f;
  constexpr float s = static_cast<float>(Sign);
  __m128 r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_ps(x + 4 * i);
  for (int h = 0; h < 2; ++h) {  // points p = 2h, 2h + 1
    const __m128 a0 = r[h], a1 = r[2 + h], a2 = r[4 + h], a3 = r[6 + h];
    const __m128 s02 = _mm_add_ps(a0, a2), d02 = _mm_sub_ps(a0, a2);
    const __m128 s13 = _mm_add_ps(a1, a3), j13 = timesI2(_mm_sub_ps(a1, a3));
    const __m128 y0 = _mm_add_ps(s02, s13), y2 = _mm_sub_ps(s02, s13);
    const __m128 y1 = Sign > 0 ? _mm_add_ps(d02, j13) : _mm_sub_ps(d02, j13);
    const __m128 y3 = Sign > 0 ? _mm_sub_ps(d02, j13) : _mm_add_ps(d02, j13);
    r[h] = y0;
    if (h == 0) {  // w^p, w^2p, w^3p for p = 0, 1
      r[2] = rotate2(y2, 1.0f, 0.0f, r2, s * r2);
      r[4] = rotate2(y1, 1.0f, 0.0f, c8, s * s8);
      r[6] = rotate2(y3, 1.0f, 0.0f, s8, s * c8);
    } else {  // p = 2, 3
      r[3] = rotate2(y2, 0.0f, s, -r2, s * r2);
      r[5] = rotate2(y1, r2, s * r2, s8, s * c8);
      r[7] = rotate2(y3, -r2, s * r2, -c8, -s * s8);
    }
  }
  for (int quarter = 0; quarter < 4; ++quarter) dft4<Sign>(r[2 * quarter], r[2 * quarter + 1]);
  for (int i = 0; i < 8; ++i) _mm_storeu_ps(x + 4 * i, r[i]);
}
