#pragma once

#include <vector>

#include "engine/tensor/BlockSparseLayout.h"
#include "engine/tensor/BlockSparseMatrix.h"

namespace morvanta {

// The portable back end's block-sparse matrix: the blocks as given (runs of
// blockRows floats, no padding), multiplied block by block in scalar code.
// The reference for the generated block-sparse routines.
class PortableBlockSparseMatrix final : public BlockSparseLayout, public BlockSparseMatrix {
 public:
  // `pattern` must be valid; `blocks` holds its blockCount blocks.
  PortableBlockSparseMatrix(ComputeBackend* backend, const BlockSparsePattern& pattern, const float* blocks);

  std::vector<BlockEntry> entries() const override;
  // Rebuilt by the target's createBlockSparseMatrix (null where it offers none).
  std::unique_ptr<WeightMatrix> clone(ComputeBackend* targetBackend, int mode) const override;
  int rows() const override { return gridRows() * blockRows(); }
  int columns() const override { return gridColumns() * blockColumns(); }
  void multiply(VectorTensor& out, const VectorTensor& in) const override;
  void multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const override;
  std::int64_t storedWeightCount() const override;
  std::unique_ptr<DenseMatrix> toDense() const override;

 private:
  void product(VectorTensor& out, const VectorTensor& in, bool accumulate) const;

  std::vector<float> blocks_;
};

}  // namespace morvanta
