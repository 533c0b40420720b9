#pragma once

namespace morvanta {

// y[r] += sum over c of a[r + c * rows] * x[c], for a column-major matrix.
//
// Every output element is summed in column order, one multiplication and one
// addition (never fused) per column, so each kernel gives bit for bit the
// result of the plain loop
//   for c: for r: y[r] += a[r + c * rows] * x[c];
// The kernels keep a block of outputs in registers across a tile of columns
// instead of reading and writing y once per column, and walk the matrix a
// tile at a time.
void columnMajorProduct(float* y, const float* a, const float* x, int rows, int columns);

// The kernels behind it, for tests: the portable one and (only where
// hostSupportsAvx2Fma() holds) the 256-bit one.
void columnMajorProductPortable(float* y, const float* a, const float* x, int rows, int columns);
void columnMajorProductAvx(float* y, const float* a, const float* x, int rows, int columns);

}  // namespace morvanta
