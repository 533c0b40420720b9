#pragma once

// Weight records for the model writer: the parameter blocks of the matrix
// node types, made from dense matrices.
//
// Quantized weights follow the integer product of the generated-code back
// end: a code c of output j stands for c x scale_j x 2^-(bits - 1); inputs
// are scaled by 2^inputExponent and rounded to 16 bits; each output sums its
// Q15 products in a saturating 16-bit register. quantizeWeights picks
// scale_j = max |w_j| x 2^(bits-1) / (2^(bits-1) - 1), so the largest weight
// of a row is exact, and the largest inputExponent in -15 .. 15 for which no
// partial sum can reach the 16-bit limit when every |input| is at most the
// given bound: (bound x 2^e + 0.5) x sum |W_16| / 2^15 + n / 2 <= 32767 per
// output (n the products it adds), W_16 the 16-bit weight of a code.

#include <cstdint>
#include <vector>

namespace morvanta {

// rows outputs by columns inputs, row by row.
struct DenseWeights {
  int rows = 0;
  int columns = 0;
  std::vector<float> values;

  float at(int r, int c) const { return values[static_cast<std::size_t>(r) * columns + c]; }
};

struct QuantizedWeights {
  int elementBits = 16;
  int inputExponent = 0;
  std::vector<float> scales;        // one per output
  std::vector<std::int32_t> codes;  // (j, r) at r x rows + j: input by input
  // Per output: the largest |error| of the product for inputs within the bound.
  std::vector<double> errorBound;
};

// 16-bit or 8-bit codes for every weight of `weights`. Raises
// std::invalid_argument when no exponent keeps the sums in range, for
// elementBits other than 8 or 16, or for a bound that is not positive and
// finite.
QuantizedWeights quantizeWeights(const DenseWeights& weights, float inputBound, int elementBits);

// The record of a quantized dense matrix (head, scales, dimensions, codes).
std::vector<std::uint8_t> quantizedDenseRecord(const DenseWeights& weights, float inputBound, int elementBits,
                                               QuantizedWeights* quantized = nullptr);

// The blocks of blockRows x blockColumns (which must divide the matrix)
// whose largest |w| exceeds `threshold`; for each kept block its block row
// and column, in compressed-row order.
struct BlockSelection {
  int blockRows = 1;
  int blockColumns = 1;
  std::vector<std::int32_t> columnIndices;
  std::vector<std::int32_t> rowPointers;
};
BlockSelection selectBlocks(const DenseWeights& weights, int blockRows, int blockColumns, float threshold);

// A float block-sparse record of the kept blocks.
std::vector<std::uint8_t> blockSparseRecord(const DenseWeights& weights, int blockRows, int blockColumns,
                                            float threshold);
// A quantized block-sparse record: the quantized head, then a block-sparse
// record of codes. The error bound counts the dropped blocks.
std::vector<std::uint8_t> quantizedBlockSparseRecord(const DenseWeights& weights, int blockRows, int blockColumns,
                                                     float threshold, float inputBound, int elementBits,
                                                     QuantizedWeights* quantized = nullptr);

// A MatrixRecord of single-precision values (element code 0).
std::vector<std::uint8_t> floatMatrixRecord(const DenseWeights& weights);
// A MatrixRecord of half-precision values (element code 13): value =
// half x scale + offset, with the scale a power of two that keeps every
// value within the half range; values the halves miss by more than
// `outlierTolerance` are stored exactly as outliers.
std::vector<std::uint8_t> halfMatrixRecord(const DenseWeights& weights, float outlierTolerance);

}  // namespace morvanta
