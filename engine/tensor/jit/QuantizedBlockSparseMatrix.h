#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tensor/BlockSparseLayout.h"
#include "engine/tensor/WeightMatrix.h"
#include "engine/tensor/jit/QuantizationParams.h"

namespace morvanta {

// Block-sparse integer codes on the JIT back end: the block structure of
// JitBlockSparseMatrix (runs padded to paddedBlockRows codes) with the
// fixed-point product of QuantizationParams. One generated routine (16-bit
// sums, generated once on first use under the layout's lock) serves
// multiply and multiplyAccumulate; the scaling routine overwrites or adds.
// Its public face is the plain WeightMatrix; entries() is empty.
class QuantizedBlockSparseMatrix final : public QuantizationParams, public BlockSparseLayout, public WeightMatrix {
 public:
  // `codes` holds the pattern's blocks unpadded (runs of blockRows codes);
  // format, pattern and scales (one per output) must be acceptable
  // (QuantizedExpansion.h). Takes the extra matrix.
  QuantizedBlockSparseMatrix(JitBackend* backend, QuantizedFormat format, const BlockSparsePattern& pattern,
                             const std::vector<float>& scales, const void* codes, std::unique_ptr<WeightMatrix> extra);
  ~QuantizedBlockSparseMatrix() override;

  std::vector<BlockEntry> entries() const override { return {}; }
  // As PaddedWeightMatrix::clone, rebuilding through
  // createQuantizedBlockSparseMatrix on another back end of the same name.
  std::unique_ptr<WeightMatrix> clone(ComputeBackend* targetBackend, int mode) const override;
  int rows() const override { return gridRows() * blockRows(); }
  int columns() const override { return gridColumns() * blockColumns(); }
  WeightMatrix* bias() const override { return extra(); }
  void multiply(VectorTensor& out, const VectorTensor& in) const override;
  void multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const override;

  // The codes without padding, block after block.
  std::vector<std::uint8_t> unpaddedCodes() const;

 private:
  QuantizedBlockSparseMatrix(const QuantizedBlockSparseMatrix& other, std::unique_ptr<WeightMatrix> extra);
  void allocate();
  void product(VectorTensor& out, const VectorTensor& in, bool accumulate) const;

  void* codes_ = nullptr;
  std::size_t bytes_ = 0;
  mutable std::atomic<void*> routine_{nullptr};
};

}  // namespace morvanta
