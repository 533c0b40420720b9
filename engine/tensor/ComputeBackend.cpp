#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

std::unique_ptr<WeightMatrix> ComputeBackend::createQuantizedMatrix(int, int, int, int, const std::vector<float>&,
                                                                    const void*, std::unique_ptr<WeightMatrix>) {
  return nullptr;
}

std::unique_ptr<WeightMatrix> ComputeBackend::createBlockSparseMatrix(const std::vector<std::uint16_t>&,
                                                                      const std::vector<std::int32_t>&, const float*,
                                                                      int, int, int, int, int) {
  return nullptr;
}

std::unique_ptr<WeightMatrix> ComputeBackend::createQuantizedBlockSparseMatrix(
    QuantizedFormat, int, const std::vector<std::uint16_t>&, const std::vector<std::int32_t>&, int, int, int, int, int,
    const std::vector<float>&, const void*, std::unique_ptr<WeightMatrix>) {
  return nullptr;
}

std::unique_ptr<WeightTensor> ComputeBackend::createPackedWeights(const float*, int, int, int) { return nullptr; }

}  // namespace morvanta
