#include "engine/tensor/cpu/PortableBackend.h"

#include "engine/tensor/cpu/PackedPanelMatrix.h"
#include "engine/tensor/cpu/PackedWeightTensor.h"
#include "engine/tensor/cpu/PortableMatrix.h"
#include "engine/tensor/cpu/PortableVector.h"

namespace morvanta {

PortableBackend::PortableBackend() : PortableBackend(Options{}) {}

PortableBackend::PortableBackend(Options options) { setPackedWeightsEnabled(options.packedWeights); }

std::unique_ptr<DenseMatrix> PortableBackend::createMatrix(int rows, int columns, bool zeroFill, bool) {
  std::unique_ptr<DenseMatrix> matrix;
  if (packedWeightsEnabled())
    matrix = std::make_unique<PackedPanelMatrix>(this, columns, rows);  // storage starts zeroed
  else
    matrix = std::make_unique<PortableMatrix>(this, rows, columns, zeroFill);
  createdTensors_.fetch_add(1, std::memory_order_relaxed);
  return matrix;
}

std::unique_ptr<WeightTensor> PortableBackend::createPackedWeights(const float* data, int taps, int inputChannels,
                                                                   int outputChannels) {
  if (!packedWeightsEnabled()) return nullptr;
  auto weights = std::make_unique<PackedWeightTensor>(this, taps, inputChannels, outputChannels);
  weights->upload(data);
  createdTensors_.fetch_add(1, std::memory_order_relaxed);
  return weights;
}

std::unique_ptr<VectorTensor> PortableBackend::createVector(int size, bool zeroFill, bool) {
  auto vector = std::make_unique<PortableVector>(this, size, zeroFill);
  createdTensors_.fetch_add(1, std::memory_order_relaxed);
  return vector;
}

}  // namespace morvanta
