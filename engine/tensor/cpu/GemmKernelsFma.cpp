// AVX2/FMA GEMM micro-kernels. This file is compiled with -mavx2 -mfma
// -mf16c and must only run where hostSupportsAvx2Fma() holds; it uses no
// inline library code, so nothing built here can stand in for the portable
// build of a shared function.
//
// A call computes up to six items by one 16-row panel: two 256-bit
// accumulators per item, a 16-value weight row loaded (and, for half
// weights, widened) once per input and multiplied with that input of every
// item. Small item counts keep several accumulator sets over alternating
// inputs, so the chain of dependent FMAs never stalls on latency.

#include <immintrin.h>

#include <cstdint>

#include "engine/tensor/cpu/Gemm.h"

namespace morvanta {
namespace {

constexpr int kRows = 16;

// Lanes below `valid`. The empty asm hides `valid` from the optimiser, so the
// masks are built where they are used instead of being held in two of the
// sixteen registers across the input loop.
inline __m256i laneMask(int valid) {
  asm("" : "+r"(valid));
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(valid), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

template <bool Half>
inline void loadWeightRow(const unsigned char* weights, int c, __m256& low, __m256& high) {
  if constexpr (Half) {
    const auto* row = reinterpret_cast<const __m128i*>(weights) + 2 * static_cast<std::ptrdiff_t>(c);
    low = _mm256_cvtph_ps(_mm_loadu_si128(row));
    high = _mm256_cvtph_ps(_mm_loadu_si128(row + 1));
  } else {
    const float* row = reinterpret_cast<const float*>(weights) + kRows * static_cast<std::ptrdiff_t>(c);
    low = _mm256_loadu_ps(row);
    high = _mm256_loadu_ps(row + 8);
  }
}

template <int Items, int Sets, bool Half>
void fmaKernel(float* const* outputs, const float* const* inputs, const void* weightRun, const GemmRun& run, int rows,
               int flags) {
  static_assert(4 % Sets == 0, "accumulator sets must divide the unrolling");
  const bool full = rows == kRows;

  __m256 acc[Sets][Items][2];
#pragma GCC unroll 6
  for (int i = 0; i < Items; ++i) {
    if ((flags & kGemmOverwrite) != 0) {
      acc[0][i][0] = _mm256_setzero_ps();
      acc[0][i][1] = _mm256_setzero_ps();
    } else if (full) {
      acc[0][i][0] = _mm256_loadu_ps(outputs[i]);
      acc[0][i][1] = _mm256_loadu_ps(outputs[i] + 8);
    } else {
      acc[0][i][0] = _mm256_maskload_ps(outputs[i], laneMask(rows));
      acc[0][i][1] = _mm256_maskload_ps(outputs[i] + 8, laneMask(rows - 8));
    }
#pragma GCC unroll 4
    for (int s = 1; s < Sets; ++s) {
      acc[s][i][0] = _mm256_setzero_ps();
      acc[s][i][1] = _mm256_setzero_ps();
    }
  }

  const float* x[Items];
#pragma GCC unroll 6
  for (int i = 0; i < Items; ++i) x[i] = inputs[i];

  for (int block = 0; block < run.blocks; ++block) {
    const unsigned char* weights = run.blockWeights(weightRun, block);
    const int length = run.length(block);
    int c = 0;
    for (; c + 4 <= length; c += 4) {
#pragma GCC unroll 4
      for (int u = 0; u < 4; ++u) {
        const int s = u % Sets;
        __m256 low, high;
        loadWeightRow<Half>(weights, c + u, low, high);
#pragma GCC unroll 6
        for (int i = 0; i < Items; ++i) {
          const __m256 b = _mm256_broadcast_ss(x[i] + c + u);
          acc[s][i][0] = _mm256_fmadd_ps(low, b, acc[s][i][0]);
          acc[s][i][1] = _mm256_fmadd_ps(high, b, acc[s][i][1]);
        }
      }
    }
    for (; c < length; ++c) {
      __m256 low, high;
      loadWeightRow<Half>(weights, c, low, high);
#pragma GCC unroll 6
      for (int i = 0; i < Items; ++i) {
        const __m256 b = _mm256_broadcast_ss(x[i] + c);
        acc[0][i][0] = _mm256_fmadd_ps(low, b, acc[0][i][0]);
        acc[0][i][1] = _mm256_fmadd_ps(high, b, acc[0][i][1]);
      }
    }
#pragma GCC unroll 6
    for (int i = 0; i < Items; ++i) x[i] += run.blockLength;
  }

#pragma GCC unroll 6
  for (int i = 0; i < Items; ++i) {
#pragma GCC unroll 4
    for (int s = 1; s < Sets; ++s) {
      acc[0][i][0] = _mm256_add_ps(acc[0][i][0], acc[s][i][0]);
      acc[0][i][1] = _mm256_add_ps(acc[0][i][1], acc[s][i][1]);
    }
    if (full) {
      _mm256_storeu_ps(outputs[i], acc[0][i][0]);
      _mm256_storeu_ps(outputs[i] + 8, acc[0][i][1]);
    } else {
      _mm256_maskstore_ps(outputs[i], laneMask(rows), acc[0][i][0]);
      _mm256_maskstore_ps(outputs[i] + 8, laneMask(rows - 8), acc[0][i][1]);
    }
  }
}

template <int Items, int Sets>
void fmaItems(float* const* outputs, const float* const* inputs, const void* weights, const GemmRun& run, int rows,
              int flags) {
  if ((flags & kGemmHalfWeights) != 0)
    fmaKernel<Items, Sets, true>(outputs, inputs, weights, run, rows, flags);
  else
    fmaKernel<Items, Sets, false>(outputs, inputs, weights, run, rows, flags);
}

void fmaGeneral(float* const* outputs, const float* const* inputs, const void* weights, int items, const GemmRun& run,
                int rows, int flags) {
  switch (items) {
    case 1:
      return fmaItems<1, 4>(outputs, inputs, weights, run, rows, flags);
    case 2:
      return fmaItems<2, 2>(outputs, inputs, weights, run, rows, flags);
    case 3:
      return fmaItems<3, 2>(outputs, inputs, weights, run, rows, flags);
    case 4:
      return fmaItems<4, 1>(outputs, inputs, weights, run, rows, flags);
    case 5:
      return fmaItems<5, 1>(outputs, inputs, weights, run, rows, flags);
    case 6:
      return fmaItems<6, 1>(outputs, inputs, weights, run, rows, flags);
    default:
      return;
  }
}

void fmaTile(float* const* outputs, const float* const* inputs, const void* weights, int, const GemmRun& run, int rows,
             int flags) {
  fmaItems<6, 1>(outputs, inputs, weights, run, rows, flags);
}

}  // namespace

const GemmKernels& fmaGemmKernels() {
  static constexpr GemmKernels kernels{fmaGeneral, fmaTile, "avx2-fma"};
  return kernels;
}

}  // namespace morvanta
