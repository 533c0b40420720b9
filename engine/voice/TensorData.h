#pragma once

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

// The contiguous floats of a tensor. Every back end of the engine stores
// vectors contiguously; one without raw storage is a programming error here.
inline const float* tensorValues(const VectorTensor& tensor) {
  const float* data = tensor.readData();
  ENGINE_CHECK(data != nullptr || tensor.size() == 0, "a tensor without raw storage");
  return data;
}

inline float* tensorValues(VectorTensor& tensor) {
  float* data = tensor.writeData();
  ENGINE_CHECK(data != nullptr || tensor.size() == 0, "a tensor without raw storage");
  return data;
}

}  // namespace morvanta
