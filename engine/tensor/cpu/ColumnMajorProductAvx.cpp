// The 256-bit column-major product. Compiled with the AVX2 flags and
// -ffp-contract=off: a fused multiply-add would round differently from the
// portable kernel, and the two must agree bit for bit. Runs only where
// hostSupportsAvx2Fma() holds.

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "engine/tensor/cpu/ColumnMajorProduct.h"

namespace morvanta {
namespace {

// Columns per pass over the rows: a few sequential streams through the
// matrix instead of one jump of a whole column per step.
constexpr int kTileColumns = 16;

inline __m256i laneMask(int valid) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(valid), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Blocks of Lanes x 8 rows, all columns, the outputs held in registers.
template <int Lanes>
inline void block(float* y, const float* a, const float* x, std::ptrdiff_t stride, int columns) {
  __m256 acc[Lanes];
  for (int i = 0; i < Lanes; ++i) acc[i] = _mm256_loadu_ps(y + 8 * i);
  const float* line = a;
  for (int c = 0; c < columns; ++c, line += stride) {
    const __m256 xc = _mm256_broadcast_ss(x + c);
    for (int i = 0; i < Lanes; ++i) acc[i] = _mm256_add_ps(acc[i], _mm256_mul_ps(_mm256_loadu_ps(line + 8 * i), xc));
  }
  for (int i = 0; i < Lanes; ++i) _mm256_storeu_ps(y + 8 * i, acc[i]);
}

// One tile of columns for every row.
void columnTile(float* y, const float* a, const float* x, int rows, int columns) {
  const auto stride = static_cast<std::ptrdiff_t>(rows);
  int r = 0;
  for (; r + 32 <= rows; r += 32) block<4>(y + r, a + r, x, stride, columns);
  for (; r + 8 <= rows; r += 8) block<1>(y + r, a + r, x, stride, columns);
  if (r < rows) {
    // The last rows: masked lanes read and write nothing.
    const __m256i mask = laneMask(rows - r);
    __m256 acc = _mm256_maskload_ps(y + r, mask);
    const float* line = a + r;
    for (int c = 0; c < columns; ++c, line += stride)
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_maskload_ps(line, mask), _mm256_broadcast_ss(x + c)));
    _mm256_maskstore_ps(y + r, mask, acc);
  }
}

}  // namespace

void columnMajorProductAvx(float* y, const float* a, const float* x, int rows, int columns) {
  for (int c = 0; c < columns; c += kTileColumns)
    columnTile(y, a + static_cast<std::ptrdiff_t>(c) * rows, x + c, rows, std::min(kTileColumns, columns - c));
  _mm256_zeroupper();
}

}  // namespace morvanta
