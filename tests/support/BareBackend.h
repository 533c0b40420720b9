#pragma once

// A back end that offers nothing but what every back end must: no tensors
// at all, and the defaults of every optional factory.

#include "engine/tensor/ComputeBackend.h"

namespace morvanta::test {

class BareBackend final : public ComputeBackend {
 public:
  std::unique_ptr<DenseMatrix> createMatrix(int, int, bool, bool) override { return nullptr; }
  std::unique_ptr<VectorTensor> createVector(int, bool, bool = false) override { return nullptr; }
  const char* backendName() const override { return "bare"; }
};

}  // namespace morvanta::test
