/*
 * Holds the non-zero blocks of a matrix in one flat array, in the order of the pattern, and
 * multiplies them by a vector one grid row at a time. Positions come from the layout base class,
 * and the weights lie in blocks_. Plain and accumulating products share one routine that differs
 * only in how its sums start.
 */
#include "engine/tensor/cpu/PortableBlockSparseMatrix.h"

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

PortableBlockSparseMatrix::PortableBlockSparseMatrix(ComputeBackend* backend, const BlockSparsePattern& pattern,
                                                     const float* blocks)
    : BlockSparseLayout(pattern) {
  setBackend(backend);
  const std::size_t count = static_cast<std::size_t>(storedWeightCount());
  // The count comes from the pattern the base class was just built with, so null is acceptable
  // only when that pattern stores no weights.
  ENGINE_CHECK(blocks != nullptr || count == 0, "block-sparse matrix without its blocks");
  if (count > 0) blocks_.assign(blocks, blocks + count);
}

std::int64_t PortableBlockSparseMatrix::storedWeightCount() const {
  // The first factor is widened so that the whole product is computed in 64 bits.
  return static_cast<std::int64_t>(blockRows()) * blockColumns() * blockCount();
}

std::vector<BlockEntry> PortableBlockSparseMatrix::entries() const {
  const std::size_t b = static_cast<std::size_t>(blockRows()), c = static_cast<std::size_t>(blockColumns());
  // Inside a block the weights run down each column. With blocks of 2 rows and 3 columns, row 1,
  // column 2 of block 1 is at 1*6 + 2*2 + 1 = 11.
  return collectEntries([&](int j, int k, int l) {
    return blocks_[static_cast<std::size_t>(j) * b * c + static_cast<std::size_t>(l) * b + static_cast<std::size_t>(k)];
  });
}

std::unique_ptr<WeightMatrix> PortableBlockSparseMatrix::clone(ComputeBackend* targetBackend, int mode) const {
  ENGINE_CHECK(targetBackend != nullptr, "clone needs a target back end");
  bool failed = false;
  // The extra matrix is cloned first, so a failure there ends the call before the target builds
  // anything.
  auto extra = cloneExtra(targetBackend, mode, failed);
  if (failed) return nullptr;
  auto copy = targetBackend->createBlockSparseMatrix(pattern(), blocks_.data());
  if (copy && extra) copy->adoptExtra(std::move(extra));
  return copy;
}

void PortableBlockSparseMatrix::product(VectorTensor& out, const VectorTensor& in, bool accumulate) const {
  ENGINE_CHECK(&out != &in, "matrix product needs distinct input and output vectors");
  ENGINE_CHECK(in.size() >= columns() && out.size() >= rows(), "vector too small for the matrix");
  const int b = blockRows(), c = blockColumns();
  std::vector<float> sums(static_cast<std::size_t>(b));
  for (int i = 0; i < gridRows(); ++i) {
    // The outputs of a grid row are gathered in a local buffer and written back once, after its
    // last block. Accumulating starts from the present outputs.
    for (int k = 0; k < b; ++k) sums[static_cast<std::size_t>(k)] = accumulate ? out.get(b * i + k) : 0.0f;
    // Equal neighbouring row pointers mean a row without blocks; a plain product then still writes
    // zeros to its outputs.
    for (int j = rowPointers()[i]; j < rowPointers()[i + 1]; ++j) {
      const float* block =
          blocks_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(b) * static_cast<std::size_t>(c);
      for (int l = 0; l < c; ++l) {
        const float x = in.get(c * columnIndices()[j] + l);
        const float* run = block + static_cast<std::size_t>(l) * static_cast<std::size_t>(b);
        for (int k = 0; k < b; ++k) sums[static_cast<std::size_t>(k)] += run[k] * x;
      }
    }
    for (int k = 0; k < b; ++k) out.set(b * i + k, sums[static_cast<std::size_t>(k)]);
  }
}

void PortableBlockSparseMatrix::multiply(VectorTensor& out, const VectorTensor& in) const { product(out, in, false); }

void PortableBlockSparseMatrix::multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const {
  product(out, in, true);
}

std::unique_ptr<DenseMatrix> PortableBlockSparseMatrix::toDense() const { return denseFromEntries(*backend()); }

}  // namespace morvanta
