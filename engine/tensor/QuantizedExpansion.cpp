/*
 * Checks the arguments of quantized factories and turns integer codes into float matrices that the
 * given back end creates. The acceptable... functions combine the smaller checks; the two
 * expand... functions repeat none of them and index `scales` and `codes` directly, so the checks
 * have to come first. Both expansions get each weight from expandedCode() and differ in what
 * happens to the extra matrix: the dense one adds its values in, the block-sparse one hands it
 * over whole.
 */
#include "engine/tensor/QuantizedExpansion.h"

#include <cmath>
#include <cstdint>

#include "engine/tensor/BlockSparseMatrix.h"

namespace morvanta {

bool validQuantizedFormat(QuantizedFormat format) {
  return (format.elementBits == 8 || format.elementBits == 16) && format.inputExponent >= -15 &&
         format.inputExponent <= 15;
}

// The size test guarantees one scale for each output. The ldexp test catches overflow: 1e38 is
// finite, but with an input exponent of -15 it becomes 1e38 x 2^15, which a float cannot hold.
bool validQuantizedScales(const std::vector<float>& scales, int count, int inputExponent) {
  if (count < 0 || scales.size() != static_cast<std::size_t>(count)) return false;
  for (float s : scales)
    if (!std::isfinite(s) || !std::isfinite(std::ldexp(s, -inputExponent))) return false;
  return true;
}

bool fitsAsExtra(const WeightMatrix* extra, int rows, int columns) {
  return extra == nullptr || (extra->rows() == rows && extra->columns() == columns);
}

bool acceptableQuantizedMatrix(int rows, int columns, QuantizedFormat format, const std::vector<float>& scales,
                               const void* codes, const WeightMatrix* extra) {
  return rows >= 1 && columns >= 1 && codes != nullptr && validQuantizedFormat(format) &&
         validQuantizedScales(scales, rows, format.inputExponent) && fitsAsExtra(extra, rows, columns);
}

bool acceptableQuantizedBlockSparse(QuantizedFormat format, const BlockSparsePattern& pattern,
                                    const std::vector<float>& scales, const void* codes, const WeightMatrix* extra) {
  // The pattern check must stay first, since rows() and columns() multiply sizes that are known to
  // fit an int only for a valid pattern. Null codes pass when no block is stored, because none
  // would be read.
  return validBlockSparsePattern(pattern) && (codes != nullptr || pattern.blockCount() == 0) &&
         validQuantizedFormat(format) && validQuantizedScales(scales, pattern.rows(), format.inputExponent) &&
         fitsAsExtra(extra, pattern.rows(), pattern.columns());
}

// An 8-bit code of 64 with scale 2 gives 64 x 2 / 128 = 1; the same weight as a 16-bit code is
// 16384.
float expandedCode(const void* codes, std::size_t index, int elementBits, float scale) {
  if (elementBits == 8) return static_cast<float>(static_cast<const std::int8_t*>(codes)[index]) * scale * 0x1p-7f;
  return static_cast<float>(static_cast<const std::int16_t*>(codes)[index]) * scale * 0x1p-15f;
}

std::unique_ptr<WeightMatrix> expandQuantizedMatrix(ComputeBackend& backend, int rows, int columns, int elementBits,
                                                    const std::vector<float>& scales, const void* codes,
                                                    std::unique_ptr<WeightMatrix> extra) {
  // extraDense owns a dense form made here, while extraValues only points at it or at `extra`
  // itself, so both owners must outlive the addition at the end.
  std::unique_ptr<DenseMatrix> extraDense;
  const DenseMatrix* extraValues = nullptr;
  if (extra) {
    if (const auto* sparse = dynamic_cast<const BlockSparseMatrix*>(extra.get())) {
      extraDense = sparse->toDense();
      extraValues = extraDense.get();
    } else {
      extraValues = dynamic_cast<const DenseMatrix*>(extra.get());
    }
    // Covers a failed toDense() as well as an extra matrix that is neither block-sparse nor dense.
    if (extraValues == nullptr) return nullptr;
  }
  auto matrix = backend.createMatrix(rows, columns, false, true);
  if (!matrix) return nullptr;
  for (int r = 0; r < columns; ++r) {
    for (int j = 0; j < rows; ++j) {
      // Codes of one input lie together: with 3 rows, output 1 of input 2 is code 2 x 3 + 1 = 7.
      const std::size_t index = static_cast<std::size_t>(r) * static_cast<std::size_t>(rows) + j;
      matrix->set(j, r, expandedCode(codes, index, elementBits, scales[static_cast<std::size_t>(j)]));
    }
  }
  if (extraValues != nullptr)
    for (int r = 0; r < columns; ++r)
      for (int j = 0; j < rows; ++j) matrix->set(j, r, matrix->get(j, r) + extraValues->get(j, r));
  return matrix;
}

std::unique_ptr<WeightMatrix> expandQuantizedBlockSparse(ComputeBackend& backend, QuantizedFormat format,
                                                         const BlockSparsePattern& pattern,
                                                         const std::vector<float>& scales, const void* codes,
                                                         std::unique_ptr<WeightMatrix> extra) {
  const std::size_t blockSize = static_cast<std::size_t>(pattern.blockRows) * pattern.blockColumns;
  // Has the same order as the codes, so one index serves both arrays below.
  std::vector<float> blocks(blockSize * static_cast<std::size_t>(pattern.blockCount()));
  for (int i = 0; i < pattern.gridRows; ++i) {
    for (int j = pattern.rowPointers[static_cast<std::size_t>(i)];
         j < pattern.rowPointers[static_cast<std::size_t>(i) + 1]; ++j) {
      for (int l = 0; l < pattern.blockColumns; ++l) {
        for (int k = 0; k < pattern.blockRows; ++k) {
          // With blocks of 4 x 2, block 3, input 1, output 2 is at 3 x 8 + 1 x 4 + 2 = 30.
          const std::size_t index = static_cast<std::size_t>(j) * blockSize +
                                    static_cast<std::size_t>(l) * pattern.blockRows + static_cast<std::size_t>(k);
          // The scale follows the matrix row, not the stored block: in block row 1 of 4-row
          // blocks, k = 2 uses scales[6].
          const float scale = scales[static_cast<std::size_t>(pattern.blockRows) * i + k];
          blocks[index] = expandedCode(codes, index, format.elementBits, scale);
        }
      }
    }
  }
  auto matrix = backend.createBlockSparseMatrix(pattern, blocks.data());
  // If no matrix was made, `extra` is destroyed on return and the caller gets null.
  if (matrix && extra) matrix->adoptExtra(std::move(extra));
  return matrix;
}

}  // namespace morvanta
