#pragma once

#include <cstdint>
#include <memory>

#include "engine/tensor/WeightMatrix.h"

namespace morvanta {

class DenseMatrix;

// A WeightMatrix of stored blocks (see BlockSparseLayout), with the number
// of weights it stores and its dense form. It may own an extra matrix that
// bias() returns and applyBatch adds, as every WeightMatrix's extra matrix
// is added (the quantized block-sparse fallback keeps its extra matrix so).
class BlockSparseMatrix : public WeightMatrix {
 public:
  // blockRows x blockColumns x blockCount.
  virtual std::int64_t storedWeightCount() const = 0;
  // A dense matrix of the same shape and stored weights (zero elsewhere),
  // made by the owner back end with half precision allowed; the extra
  // matrix is not part of it. Null when the back end cannot make it.
  virtual std::unique_ptr<DenseMatrix> toDense() const = 0;

  WeightMatrix* bias() const override { return extra_.get(); }
  // Takes `extra` as this matrix's extra matrix.
  void adoptExtra(std::unique_ptr<WeightMatrix> extra) { extra_ = std::move(extra); }

 protected:
  // The extra matrix for a copy of this matrix on `target` (cloneExtraMatrix).
  std::unique_ptr<WeightMatrix> cloneExtra(ComputeBackend* target, int mode, bool& failed) const {
    return cloneExtraMatrix(extra_.get(), target == backend(), target, mode, failed);
  }

 private:
  std::unique_ptr<WeightMatrix> extra_;
};

}  // namespace morvanta
