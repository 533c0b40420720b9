/*
 * Defaults for the optional factories: each ignores its arguments and answers null, so a back end
 * offers one of these kinds of tensor by overriding the matching method.
 */
#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

// `extra` arrives by value, so it is destroyed although nothing was built; the caller cannot take
// it back for another attempt.
std::unique_ptr<WeightMatrix> ComputeBackend::createQuantizedMatrix(int, int, int, int, const std::vector<float>&,
                                                                    const void*, std::unique_ptr<WeightMatrix>) {
  return nullptr;
}

std::unique_ptr<BlockSparseMatrix> ComputeBackend::createBlockSparseMatrix(const BlockSparsePattern&, const float*) {
  return nullptr;
}

std::unique_ptr<WeightMatrix> ComputeBackend::createQuantizedBlockSparseMatrix(QuantizedFormat,
                                                                               const BlockSparsePattern&,
                                                                               const std::vector<float>&, const void*,
                                                                               std::unique_ptr<WeightMatrix>) {
  return nullptr;
}

std::unique_ptr<WeightTensor> ComputeBackend::createPackedWeights(const float*, int, int, int) { return nullptr; }

}  // namespace morvanta
