/*
 * Keeps a dense float matrix column after column in one aligned block and multiplies it by
 * vectors. Both public products go through one routine, which uses a fast kernel when the two
 * vectors expose contiguous storage and falls back to element access otherwise. A matrix with no
 * elements has a null data pointer, which the methods that touch the whole storage must allow for.
 */
#include "engine/tensor/cpu/PortableMatrix.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/cpu/ColumnMajorProduct.h"

namespace morvanta {

PortableMatrix::PortableMatrix(ComputeBackend* owner, int rows, int columns, bool zeroFill)
    : rows_(rows), columns_(columns) {
  ENGINE_CHECK(rows >= 0 && columns >= 0, "matrix dimensions must not be negative");
  setBackend(owner);
  // Widened before multiplying, since an int product could overflow: 65536 by 65536 is already
  // 2^32 elements.
  const auto count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  if (count > 0) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(float)) throw std::bad_alloc();
    data_ = static_cast<float*>(alignedAlloc(64, count * sizeof(float)));
    if (data_ == nullptr) throw std::bad_alloc();
    // Without zeroFill the contents are indeterminate until the caller sets or fills them.
    if (zeroFill) std::memset(data_, 0, count * sizeof(float));
  }
}

PortableMatrix::~PortableMatrix() { alignedFree(data_); }

float PortableMatrix::get(int row, int column) const {
  ENGINE_CHECK(row >= 0 && row < rows_ && column >= 0 && column < columns_, "matrix index out of range");
  // With 3 rows, element (1, 2) lies at 1 + 2*3 = 7.
  return data_[static_cast<std::size_t>(row) + static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_)];
}

void PortableMatrix::set(int row, int column, float value) {
  ENGINE_CHECK(row >= 0 && row < rows_ && column >= 0 && column < columns_, "matrix index out of range");
  data_[static_cast<std::size_t>(row) + static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_)] = value;
}

void PortableMatrix::zero() {
  if (data_ != nullptr)
    std::memset(data_, 0, sizeof(float) * static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_));
}

void PortableMatrix::fillUniform(float lo, float hi) {
  ParkMillerRandom& random = backend()->random();
  const std::size_t count = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_);
  // One draw is made per element in storage order, so changing the loop order would give the same
  // random sequence to different elements.
  for (std::size_t i = 0; i < count; ++i) data_[i] = lo + random.uniform() * (hi - lo);
}

void PortableMatrix::fillNormal(float mean, float stddev) {
  ParkMillerRandom& random = backend()->random();
  const std::size_t count = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_);
  for (std::size_t i = 0; i < count; ++i) data_[i] = mean + stddev * random.normal();
}

void PortableMatrix::product(VectorTensor& out, const VectorTensor& in, bool accumulate) const {
  // A shared vector would be overwritten while it is still needed as input; the plain product
  // clears the output before reading the input.
  ENGINE_CHECK(&out != &in, "matrix product needs distinct input and output vectors");
  ENGINE_CHECK(in.size() >= columns_ && out.size() >= rows_, "vector too small for the matrix");
  float* y = out.writeData();
  const float* x = in.readData();
  // An empty PortableVector also has null storage, so a matrix without columns comes here and a
  // plain product still sets each output to zero.
  if (y == nullptr || x == nullptr) {
    for (int r = 0; r < rows_; ++r) {
      float sum = accumulate ? out.get(r) : 0.0f;
      for (int c = 0; c < columns_; ++c) sum += get(r, c) * in.get(c);
      out.set(r, sum);
    }
    return;
  }
  // The kernel adds to what y holds, so a plain product has to clear it first.
  if (!accumulate && rows_ > 0) std::memset(y, 0, sizeof(float) * static_cast<std::size_t>(rows_));
  columnMajorProduct(y, data_, x, rows_, columns_);
}

void PortableMatrix::multiply(VectorTensor& out, const VectorTensor& in) const { product(out, in, false); }

void PortableMatrix::multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const { product(out, in, true); }

}  // namespace morvanta
