/*
 * Builds cloning and row or column copies on the virtual get() and set() alone, so they work
 * between different storage layouts at the price of virtual calls for each element.
 */
#include "engine/tensor/DenseMatrix.h"

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

std::unique_ptr<WeightMatrix> DenseMatrix::clone(ComputeBackend* targetBackend, int mode) const {
  ENGINE_CHECK(targetBackend != nullptr, "clone needs a target back end");
  const int r = rows();
  const int c = columns();
  auto copy = targetBackend->createMatrix(r, c, false, mode != VectorTensor::kFullPrecision);
  if (!copy) return nullptr;
  // The copy was created without zero fill, so this loop has to write every element.
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j) copy->set(i, j, get(i, j));
  return copy;
}

void DenseMatrix::copyRowTo(VectorTensor& dst, int row) const {
  const int c = columns();
  for (int i = 0; i < c; ++i) dst.set(i, get(row, i));
}

void DenseMatrix::copyColumnTo(VectorTensor& dst, int column) const {
  const int r = rows();
  for (int i = 0; i < r; ++i) dst.set(i, get(i, column));
}

}  // namespace morvanta
