#pragma once

#include "engine/tensor/DenseMatrix.h"

namespace morvanta {

// The portable back end's dense matrix: single-precision storage with one
// line of rows() values per input, so element (r, c) lies at r + c * rows().
// Like PortableVector it is the reference for the faster matrices.
class PortableMatrix final : public DenseMatrix {
 public:
  // Throws std::bad_alloc when no storage can be had.
  PortableMatrix(ComputeBackend* backend, int rows, int columns, bool zeroFill);
  ~PortableMatrix() override;

  int rows() const override { return rows_; }
  int columns() const override { return columns_; }

  void multiply(VectorTensor& out, const VectorTensor& in) const override;
  void multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const override;

  float get(int row, int column) const override;
  void set(int row, int column, float value) override;
  void zero() override;
  // Both fills walk the storage: columns outer, rows inner.
  void fillUniform(float lo, float hi) override;
  void fillNormal(float mean, float stddev) override;

  const float* data() const { return data_; }

 private:
  void product(VectorTensor& out, const VectorTensor& in, bool accumulate) const;

  float* data_ = nullptr;
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace morvanta
