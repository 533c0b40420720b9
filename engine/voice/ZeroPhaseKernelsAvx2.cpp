// The decimator's block kernels: AVX2/FMA. Built with -mavx2 -mfma and run
// only where hostSupportsAvx2Fma() holds.

#include <immintrin.h>

#include "engine/voice/ZeroPhaseKernels.h"

namespace morvanta {
namespace {

// One block of eight samples; `q` is the block's first input in memory. The
// input terms do not depend on the state, so only A^8 s sits on the
// recursion's path: a permute, two fused multiply-adds and two additions.
template <bool kBackward>
inline __m256 runBlock(const ZeroPhaseBlockMatrices& m, __m256& s, const float* q) {
  const float* observe = kBackward ? m.observeReversed : m.observe;
  const float* impulse = kBackward ? m.impulseReversed : m.impulse;
  __m256 x[8];
  for (int k = 0; k < 8; ++k) x[k] = _mm256_broadcast_ss(q + (kBackward ? 7 - k : k));
  __m256 acc[4];
  for (int a = 0; a < 4; ++a)
    acc[a] = _mm256_fmadd_ps(_mm256_load_ps(m.drive + 8 * (2 * a + 1)), x[2 * a + 1],
                             _mm256_mul_ps(_mm256_load_ps(m.drive + 16 * a), x[2 * a]));
  __m256 y0 = _mm256_mul_ps(_mm256_load_ps(impulse), x[0]);
  __m256 y1 = _mm256_mul_ps(_mm256_load_ps(impulse + 8), x[1]);
  for (int k = 2; k < 8; k += 2) {
    y0 = _mm256_fmadd_ps(_mm256_load_ps(impulse + 8 * k), x[k], y0);
    y1 = _mm256_fmadd_ps(_mm256_load_ps(impulse + 8 * (k + 1)), x[k + 1], y1);
  }
  __m256 sj[8];
  for (int j = 0; j < 8; ++j) sj[j] = _mm256_permutevar8x32_ps(s, _mm256_set1_epi32(j));
  for (int a = 0; a < 4; ++a) {
    acc[a] = _mm256_fmadd_ps(_mm256_load_ps(m.advance + 16 * a), sj[2 * a], acc[a]);
    acc[a] = _mm256_fmadd_ps(_mm256_load_ps(m.advance + 8 * (2 * a + 1)), sj[2 * a + 1], acc[a]);
  }
  for (int j = 0; j < 8; j += 2) {
    y0 = _mm256_fmadd_ps(_mm256_load_ps(observe + 8 * j), sj[j], y0);
    y1 = _mm256_fmadd_ps(_mm256_load_ps(observe + 8 * (j + 1)), sj[j + 1], y1);
  }
  s = _mm256_add_ps(_mm256_add_ps(acc[0], acc[1]), _mm256_add_ps(acc[2], acc[3]));
  return _mm256_add_ps(y0, y1);
}

}  // namespace

void zeroPhaseForwardAvx2(const ZeroPhaseBlockMatrices& m, float* state, const float* x, int blocks, float* y) {
  __m256 s = _mm256_loadu_ps(state);
  for (int b = 0; b < blocks; ++b) _mm256_storeu_ps(y + 8 * b, runBlock<false>(m, s, x + 8 * b));
  _mm256_storeu_ps(state, s);
}

void zeroPhaseBackwardAvx2(const ZeroPhaseBlockMatrices& m, float* state, const float* x, int blocks, float* y) {
  __m256 s = _mm256_loadu_ps(state);
  for (int b = blocks - 1; b >= 0; --b) _mm256_storeu_ps(y + 8 * b, runBlock<true>(m, s, x + 8 * b));
  _mm256_storeu_ps(state, s);
}

void zeroPhaseAddResponseAvx2(const float* rows, const float* delta, const float* cached, int groups, float* y) {
  __m256 d[8];
  for (int j = 0; j < 8; ++j) d[j] = _mm256_broadcast_ss(delta + j);
  for (int g = 0; g < groups; ++g) {
    const float* r = rows + 64 * g;
    __m256 y0 = _mm256_fmadd_ps(_mm256_loadu_ps(r), d[0], _mm256_loadu_ps(cached + 8 * g));
    __m256 y1 = _mm256_mul_ps(_mm256_loadu_ps(r + 8), d[1]);
    for (int j = 2; j < 8; j += 2) {
      y0 = _mm256_fmadd_ps(_mm256_loadu_ps(r + 8 * j), d[j], y0);
      y1 = _mm256_fmadd_ps(_mm256_loadu_ps(r + 8 * (j + 1)), d[j + 1], y1);
    }
    _mm256_storeu_ps(y + 8 * g, _mm256_add_ps(y0, y1));
  }
}

}  // namespace morvanta
