#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tensor/WeightMatrix.h"
#include "engine/tensor/jit/QuantizationParams.h"

namespace morvanta {

// The JIT back end's dense matrix of 16-bit or 8-bit integer codes (see
// QuantizationParams.h for the arithmetic): `inputs` rows of `outputs` codes,
// each row padded with zero codes to whole 64-byte lines (stride codes), so
// code (output j, input r) lies at r x stride + j.
class PaddedWeightMatrix final : public QuantizationParams, public WeightMatrix {
 public:
  // `codes` holds inputs rows of exactly outputs codes; format and scales
  // must be acceptable (QuantizedExpansion.h). Takes the extra matrix; throws
  // std::bad_alloc when no storage can be had.
  PaddedWeightMatrix(JitBackend* backend, int outputs, int inputs, QuantizedFormat format,
                     const std::vector<float>& scales, const void* codes, std::unique_ptr<WeightMatrix> extra);
  ~PaddedWeightMatrix() override;

  // Same back end: a full copy (stored scales, codes, a clone of the extra
  // matrix). Another back end named "asmjit": rebuilt by its
  // createQuantizedMatrix from the given scales and the packed codes. Any
  // other name: null.
  std::unique_ptr<WeightMatrix> clone(ComputeBackend* targetBackend, int mode) const override;
  int rows() const override { return outputs_; }
  int columns() const override { return inputs_; }
  WeightMatrix* bias() const override { return extra(); }
  void multiply(VectorTensor& out, const VectorTensor& in) const override;
  void multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const override;

  // Padded row length in codes.
  int stride() const { return stride_; }
  const void* codes() const { return data_; }
  // The codes without padding: inputs rows of outputs codes.
  std::vector<std::uint8_t> packedCodes() const;

 private:
  PaddedWeightMatrix(const PaddedWeightMatrix& other, std::unique_ptr<WeightMatrix> extra);
  void allocate();
  void product(VectorTensor& out, const VectorTensor& in, bool accumulate) const;

  void* data_ = nullptr;
  int outputs_;
  int inputs_;
  int stride_;
};

}  // namespace morvanta
