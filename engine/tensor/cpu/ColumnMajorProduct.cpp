/*
 * Adds a column-major matrix product to y, choosing the 256-bit or the portable kernel by
 * processor. The portable one takes 16 columns at a time and, within them, 16 rows at a time, so
 * each tile continues from the sums the previous tile stored in y.
 */
#include "engine/tensor/cpu/ColumnMajorProduct.h"

#include <algorithm>
#include <cstddef>

#include "engine/tensor/cpu/HostFeatures.h"

namespace morvanta {
namespace {

constexpr int kBlock = 16;
// Columns per pass over the rows (see the 256-bit kernel).
constexpr int kTileColumns = 16;

void columnTile(float* y, const float* a, const float* x, int rows, int columns) {
  const auto stride = static_cast<std::ptrdiff_t>(rows);
  int r = 0;
  for (; r + kBlock <= rows; r += kBlock) {
    float acc[kBlock];
    // Starts from y rather than 0: adding a separate sum to y at the end would round differently
    // from the plain loop.
    for (int i = 0; i < kBlock; ++i) acc[i] = y[r + i];
    const float* line = a + r;
    for (int c = 0; c < columns; ++c, line += stride) {
      const float xc = x[c];
      for (int i = 0; i < kBlock; ++i) acc[i] += line[i] * xc;
    }
    for (int i = 0; i < kBlock; ++i) y[r + i] = acc[i];
  }
  // Rows left after the full blocks: of 37 rows, 32 to 36 come here.
  for (; r < rows; ++r) {
    float sum = y[r];
    const float* line = a + r;
    for (int c = 0; c < columns; ++c, line += stride) sum += *line * x[c];
    y[r] = sum;
  }
}

}  // namespace

void columnMajorProductPortable(float* y, const float* a, const float* x, int rows, int columns) {
  // Tiles must run left to right to keep the column order of each sum; 40 columns give tiles of
  // 16, 16 and 8.
  for (int c = 0; c < columns; c += kTileColumns)
    columnTile(y, a + static_cast<std::ptrdiff_t>(c) * rows, x + c, rows, std::min(kTileColumns, columns - c));
}

void columnMajorProduct(float* y, const float* a, const float* x, int rows, int columns) {
  static const bool wide = hostSupportsAvx2Fma();
  if (wide)
    columnMajorProductAvx(y, a, x, rows, columns);
  else
    columnMajorProductPortable(y, a, x, rows, columns);
}

}  // namespace morvanta
