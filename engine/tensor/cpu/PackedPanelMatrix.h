#pragma once

#include <memory>

#include "engine/tensor/DenseMatrix.h"
#include "engine/tensor/cpu/PanelStorage.h"

namespace morvanta {

// A DenseMatrix stored in the panel order of the GEMM micro-kernels, so that
// a batch of matrix-vector products runs as one blocked GEMM. Weights are
// kept in single or half precision; half values are widened exactly and
// written with floatToHalf's rounding.
//
// It serves the portable back end "qrvt" (with its packed option) and the
// generated-code back end "asmjit"; clone copies the packed storage between
// those two byte for byte and gives null for any other back end. Random
// fills are not offered on a "qrvt"-owned matrix: they end the process.
class PackedPanelMatrix final : public DenseMatrix {
 public:
  using Storage = PanelPrecision;

  // Arguments as the back ends pass them: input length first, then output
  // length. Storage starts zeroed; throws std::bad_alloc when none can be had.
  PackedPanelMatrix(ComputeBackend* owner, int columns, int rows, Storage storage = Storage::kFloat);

  std::unique_ptr<WeightMatrix> clone(ComputeBackend* targetBackend, int mode) const override;

  int rows() const override { return weights_.layout().rows; }
  int columns() const override { return weights_.layout().columns; }

  // One GEMM over the batch; flags bit 0 overwrites, else accumulates.
  void applyBatch(VectorTensor* const* outputs, const VectorTensor* const* inputs, int count, int flags) const override;
  void multiply(VectorTensor& out, const VectorTensor& in) const override;
  void multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const override;

  float get(int row, int column) const override;
  void set(int row, int column, float value) override;
  void zero() override;
  // Columns outer, rows inner, from the owner's generator. End the process
  // on a "qrvt"-owned matrix.
  void fillUniform(float lo, float hi) override;
  void fillNormal(float mean, float stddev) override;

  Storage storage() const { return weights_.precision(); }
  bool ownedByPortableBackend() const { return weights_.ownedByPortableBackend(); }
  const PanelLayout& layout() const { return weights_.layout(); }
  const void* storageData() const { return weights_.data(); }
  std::size_t storageBytes() const { return weights_.bytes(); }

  // The kernel pair the products run with (the host's by default).
  void setGemmKernels(const GemmKernels& kernels) { weights_.setKernels(kernels); }

 private:
  void product(VectorTensor& out, const VectorTensor& in, bool overwrite) const;
  std::size_t checkedIndex(int row, int column) const;

  PanelStorage weights_;
};

}  // namespace morvanta
