#pragma once

#include "engine/tensor/WeightMatrix.h"

namespace morvanta {

// A WeightMatrix with element access. Element (row, column): row indexes the
// output, column the input.
class DenseMatrix : public WeightMatrix {
 public:
  // A copy made by `targetBackend`'s createMatrix (half precision allowed
  // unless mode is 2), filled element by element in row-major order.
  std::unique_ptr<WeightMatrix> clone(ComputeBackend* targetBackend, int mode) const override;

  // Element access; indices out of range end the process.
  virtual float get(int row, int column) const = 0;
  virtual void set(int row, int column, float value) = 0;
  virtual void zero() = 0;
  // Elements drawn from the back end's generator (order given by each class).
  virtual void fillUniform(float lo, float hi) = 0;
  virtual void fillNormal(float mean, float stddev) = 0;
  // dst[i] = get(row, i) for i < columns().
  virtual void copyRowTo(VectorTensor& dst, int row) const;
  // dst[i] = get(i, column) for i < rows().
  virtual void copyColumnTo(VectorTensor& dst, int column) const;
};

}  // namespace morvanta
