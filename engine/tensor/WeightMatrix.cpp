/*
 * Combines a matrix product with the product of its optional extra matrix, and decides where a
 * copy of that extra matrix lives. In each path the main product goes into the output first and
 * the extra one is then accumulated, because multiply overwrites what the output held. The
 * defaults need only multiply, rows() and a back end from the concrete matrix.
 */
#include "engine/tensor/WeightMatrix.h"

#include <cstring>

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

std::unique_ptr<WeightMatrix> WeightMatrix::clone(ComputeBackend*, int) const { return nullptr; }

void WeightMatrix::applyBatch(VectorTensor* const* outputs, const VectorTensor* const* inputs, int count,
                              int flags) const {
  const WeightMatrix* extra = bias();
  for (int i = 0; i < count; ++i) {
    VectorTensor& out = *outputs[i];
    const VectorTensor& in = *inputs[i];
    if ((flags & kOverwrite) != 0)
      multiply(out, in);
    else
      multiplyAccumulate(out, in);
    // Accumulates even when kOverwrite is set; overwriting here would erase the main product just
    // written.
    if (extra != nullptr) extra->multiplyAccumulate(out, in);
  }
}

void WeightMatrix::multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const {
  ComputeBackend* owner = backend();
  ENGINE_CHECK(owner != nullptr, "matrix has no back end");
  // multiply overwrites its output, so it runs on a temporary of rows() values and `out` keeps its
  // old sums until combineInto. A multiply built on this default would recurse without end.
  std::unique_ptr<VectorTensor> product = owner->createVector(rows(), true, false);
  multiply(*product, in);
  product->combineInto(out);
}

bool sameBackendName(const ComputeBackend* own, const ComputeBackend* target) {
  ENGINE_CHECK(own != nullptr && target != nullptr, "clone needs a target back end");
  // Compares the text, not the pointers, so two back-end objects of one kind match.
  return std::strcmp(own->backendName(), target->backendName()) == 0;
}

std::unique_ptr<WeightMatrix> cloneExtraMatrix(const WeightMatrix* extra, bool sameBackend, ComputeBackend* target,
                                               int mode, bool& failed) {
  failed = false;
  if (extra == nullptr) return nullptr;
  // On the same back end `mode` is ignored; elsewhere any mode but 2 is passed on as 1.
  auto copy = sameBackend ? extra->clone(extra->backend(), VectorTensor::kFullPrecision)
                          : extra->clone(target, mode == VectorTensor::kFullPrecision ? mode : 1);
  // Tells the two null results apart: no extra matrix leaves `failed` false, a refused clone sets
  // it.
  failed = copy == nullptr;
  return copy;
}

void applyLinear(const WeightMatrix& matrix, VectorTensor& out, const VectorTensor& in) {
  matrix.multiply(out, in);
  if (const WeightMatrix* extra = matrix.bias()) extra->multiplyAccumulate(out, in);
}

void accumulateLinear(const WeightMatrix& matrix, VectorTensor& out, const VectorTensor& in) {
  matrix.multiplyAccumulate(out, in);
  if (const WeightMatrix* extra = matrix.bias()) extra->multiplyAccumulate(out, in);
}

}  // namespace morvanta
