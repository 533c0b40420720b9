#pragma once

// A portable back end that records how it was asked for tensors, for tests
// of the precision rules of clone().

#include <vector>

#include "engine/tensor/cpu/PortableBackend.h"

namespace morvanta::test {

class RecordingBackend : public PortableBackend {
 public:
  std::unique_ptr<DenseMatrix> createMatrix(int rows, int columns, bool zeroFill, bool halfAllowed) override {
    matrixHalfAllowed.push_back(halfAllowed);
    return PortableBackend::createMatrix(rows, columns, zeroFill, halfAllowed);
  }
  std::unique_ptr<VectorTensor> createVector(int size, bool zeroFill, bool flag = false) override {
    vectorFlags.push_back(flag);
    return PortableBackend::createVector(size, zeroFill, flag);
  }

  std::vector<bool> matrixHalfAllowed;
  std::vector<bool> vectorFlags;
};

}  // namespace morvanta::test
