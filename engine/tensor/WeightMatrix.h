#pragma once

#include <memory>

#include "engine/tensor/TensorBase.h"

namespace morvanta {

class VectorTensor;

// Anything that maps an input vector of columns() values to an output vector
// of rows() values: dense, packed, quantized or block-sparse weights.
//
// bias() is not a layer's bias vector: it is an optional extra matrix whose
// product with the same input is added to this matrix's product (for example
// a sparse correction of a quantized matrix). multiply and
// multiplyAccumulate never include it; applyBatch adds it once per item, and
// applyLinear / accumulateLinear below give the product plus its product.
class WeightMatrix : public TensorBase {
 public:
  // Bit 0 of applyBatch's flags: overwrite the outputs instead of accumulating.
  static constexpr int kOverwrite = 1;

  // A copy on `targetBackend`; mode 2 keeps full precision. Default: null
  // (this kind of matrix cannot be copied).
  virtual std::unique_ptr<WeightMatrix> clone(ComputeBackend* targetBackend, int mode) const;

  // Output length.
  virtual int rows() const = 0;
  // Input length.
  virtual int columns() const = 0;

  // For each i < count: multiply (flags bit 0 set) or multiplyAccumulate
  // (clear) outputs[i] from inputs[i], then add bias()'s product once.
  virtual void applyBatch(VectorTensor* const* outputs, const VectorTensor* const* inputs, int count, int flags) const;

  // The extra matrix whose product applyBatch adds; default none.
  virtual WeightMatrix* bias() const { return nullptr; }

  // out = W * in.
  virtual void multiply(VectorTensor& out, const VectorTensor& in) const = 0;
  // out += W * in. Default: a temporary product added into out.
  virtual void multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const;
};

// Whether two back ends have the same name (and so share tensor formats);
// `target` must not be null.
bool sameBackendName(const ComputeBackend* own, const ComputeBackend* target);

// The extra matrix `extra` (may be null) cloned for a copy of its owning
// matrix on `target`: on the extra matrix's own back end in full precision
// when the copy stays on the owner's back end (`sameBackend`), else on
// `target` in full precision for mode 2 and with half precision allowed
// otherwise. `failed` is set when there is an extra matrix that cannot be
// cloned.
std::unique_ptr<WeightMatrix> cloneExtraMatrix(const WeightMatrix* extra, bool sameBackend, ComputeBackend* target,
                                               int mode, bool& failed);

// out = W * in + bias() * in.
void applyLinear(const WeightMatrix& matrix, VectorTensor& out, const VectorTensor& in);
// out += W * in + bias() * in.
void accumulateLinear(const WeightMatrix& matrix, VectorTensor& out, const VectorTensor& in);

}  // namespace morvanta
