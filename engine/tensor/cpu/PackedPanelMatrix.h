#pragma once

#include <cstdint>
#include <memory>

#include "engine/tensor/DenseMatrix.h"
#include "engine/tensor/cpu/Gemm.h"
#include "engine/tensor/cpu/PanelLayout.h"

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
  enum class Storage { kFloat, kHalf };

  // Arguments as the back ends pass them: input length first, then output
  // length. Storage starts zeroed; throws std::bad_alloc when none can be had.
  PackedPanelMatrix(ComputeBackend* owner, int columns, int rows, Storage storage = Storage::kFloat);
  ~PackedPanelMatrix() override;

  std::unique_ptr<WeightMatrix> clone(ComputeBackend* targetBackend, int mode) const override;

  int rows() const override { return layout_.rows; }
  int columns() const override { return layout_.columns; }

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

  Storage storage() const { return (flags_ & kSinglePrecision) != 0 ? Storage::kFloat : Storage::kHalf; }
  bool ownedByPortableBackend() const { return (flags_ & kPortableOwner) != 0; }
  const PanelLayout& layout() const { return layout_; }
  const void* storageData() const { return data_; }
  std::size_t storageBytes() const;

  // The kernel pair the products run with (the host's by default).
  void setGemmKernels(const GemmKernels& kernels) { kernels_ = kernels; }

 private:
  static constexpr std::uint8_t kSinglePrecision = 1;
  static constexpr std::uint8_t kPortableOwner = 2;

  void product(VectorTensor& out, const VectorTensor& in, bool overwrite) const;
  GemmDescriptor descriptor() const;

  void* data_ = nullptr;
  PanelLayout layout_;
  std::uint8_t flags_ = 0;
  GemmKernels kernels_;
};

}  // namespace morvanta
