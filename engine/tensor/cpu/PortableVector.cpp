/*
 * Implements a resizable float vector and its elementwise maths. Nearly all the functions are
 * small lambdas run by mapInto, which handles destinations with and without contiguous storage.
 * softmax adds a scaling pass after it, and softmaxWithCutoff works on the result of softmax.
 * Storage grows in steps of 16 floats and is never given back by a smaller resize.
 */
#include "engine/tensor/cpu/PortableVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

// Null stands for an empty vector only; a failed allocation throws instead.
float* allocateFloats(int count) {
  if (count == 0) return nullptr;
  auto* block = static_cast<float*>(alignedAlloc(64, sizeof(float) * static_cast<std::size_t>(count)));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Capacity rounded up to whole 64-byte lines, so later growth within a line
// does not reallocate.
int roundedCapacity(int count) { return (count + 15) & ~15; }

}  // namespace

PortableVector::PortableVector(ComputeBackend* owner, int size, bool zeroFill) {
  ENGINE_CHECK(size >= 0, "vector size must not be negative");
  setBackend(owner);
  // A size of 17 gives (17 + 15) & ~15 = 32 floats, while a size of 16 stays at 16.
  capacity_ = size == 0 ? 0 : roundedCapacity(size);
  data_ = allocateFloats(capacity_);
  size_ = size;
  if (zeroFill && data_ != nullptr) std::memset(data_, 0, sizeof(float) * static_cast<std::size_t>(capacity_));
}

PortableVector::~PortableVector() { alignedFree(data_); }

float PortableVector::get(int index) const {
  ENGINE_CHECK(index >= 0 && index < size_, "vector index out of range");
  return data_[index];
}

void PortableVector::set(int index, float value) {
  ENGINE_CHECK(index >= 0 && index < size_, "vector index out of range");
  data_[index] = value;
}

// Shrinking keeps the storage, and growing within the capacity leaves the newly exposed elements
// with whatever the storage holds. Beyond the capacity the values move to a new block, so pointers
// taken from readData or writeData go stale and the added elements are uninitialised.
void PortableVector::resize(int newSize) {
  ENGINE_CHECK(newSize >= 0, "vector size must not be negative");
  if (newSize > capacity_) {
    const int newCapacity = roundedCapacity(newSize);
    // Allocated before any member changes, so the vector is intact if this throws.
    float* grown = allocateFloats(newCapacity);
    if (size_ > 0) std::memcpy(grown, data_, sizeof(float) * static_cast<std::size_t>(size_));
    alignedFree(data_);
    data_ = grown;
    capacity_ = newCapacity;
  }
  size_ = newSize;
}

void PortableVector::zero() {
  if (size_ > 0) std::memset(data_, 0, sizeof(float) * static_cast<std::size_t>(size_));
}

void PortableVector::fillUniform(float lo, float hi) { backend()->random().fillUniform(data_, size_, lo, hi); }

void PortableVector::fillNormal(float mean, float stddev) {
  backend()->random().fillNormal(data_, size_, mean, stddev);
}

void PortableVector::copyTo(VectorTensor& dst) const {
  if (&dst == this) return;
  // The destination takes this vector's size first, so that there is room for the values.
  dst.resize(size_);
  writeValues(dst, data_, size_);
}

// f receives the source value and the old destination value. Each element is read before it is
// written, so dst may be this vector itself. Elements of dst past size() are left alone.
template <typename F>
void PortableVector::mapInto(VectorTensor& dst, F f) const {
  ENGINE_CHECK(dst.size() >= size_, "destination vector is too small");
  if (float* out = dst.writeData()) {
    for (int i = 0; i < size_; ++i) out[i] = f(data_[i], out[i]);
    return;
  }
  for (int i = 0; i < size_; ++i) dst.set(i, f(data_[i], dst.get(i)));
}

// Adds this vector to dst; combineInto2 multiplies dst by it instead.
void PortableVector::combineInto(VectorTensor& dst) const {
  mapInto(dst, [](float x, float d) { return d + x; });
}

void PortableVector::combineInto2(VectorTensor& dst) const {
  mapInto(dst, [](float x, float d) { return d * x; });
}

void PortableVector::scaleTo(VectorTensor& dst, float factor) const {
  mapInto(dst, [factor](float x, float) { return x * factor; });
}

void PortableVector::scaleAddTo(VectorTensor& dst, float factor) const {
  mapInto(dst, [factor](float x, float d) { return x * factor + d; });
}

void PortableVector::relu(VectorTensor& dst) const {
  mapInto(dst, [](float x, float) { return std::max(x, 0.0f); });
}

void PortableVector::hyperbolicTangent(VectorTensor& dst) const {
  mapInto(dst, [](float x, float) { return std::tanh(x); });
}

void PortableVector::logisticSigmoid(VectorTensor& dst) const {
  mapInto(dst, [](float x, float) { return 1.0f / (1.0f + std::exp(-x)); });
}

void PortableVector::leakyRelu(VectorTensor& dst, float slope) const {
  mapInto(dst, [slope](float x, float) { return std::max(x, 0.0f) + slope * std::min(x, 0.0f); });
}

void PortableVector::elu(VectorTensor& dst, float alpha) const {
  // For a positive alpha, one of the two terms is zero whatever the sign of x. With alpha 1, x =
  // -1 gives about -0.632 and x = 2 gives 2.
  mapInto(dst, [alpha](float x, float) { return std::min((std::exp(x) - 1.0f) * alpha, 0.0f) + std::max(x, 0.0f); });
}

void PortableVector::softmax(VectorTensor& dst) const {
  if (size_ == 0) return;
  // Subtracting the largest value makes the largest exponent 0, so finite inputs cannot overflow
  // and the sum is at least 1. Inputs 1000 and 1000 become 1 and 1, then 0.5 each.
  const float peak = *std::max_element(data_, data_ + size_);
  double sum = 0.0;
  mapInto(dst, [peak, &sum](float x, float) {
    const float e = std::exp(x - peak);
    sum += e;
    return e;
  });
  const float inverse = static_cast<float>(1.0 / sum);
  if (float* out = dst.writeData()) {
    for (int i = 0; i < size_; ++i) out[i] *= inverse;
  } else {
    for (int i = 0; i < size_; ++i) dst.set(i, dst.get(i) * inverse);
  }
}

// The cutoff is relative to the largest probability. For 0.6, 0.3 and 0.1 with clip 0.2 the
// threshold is 0.12, so the last becomes 0 and the result is 0.9. The survivors are not rescaled;
// the returned sum lets the caller do that. An empty vector returns 0 and leaves dst untouched.
float PortableVector::softmaxWithCutoff(VectorTensor& dst, float clip) const {
  if (size_ == 0) return 0.0f;
  softmax(dst);
  float largest = 0.0f;
  for (int i = 0; i < size_; ++i) largest = std::max(largest, dst.get(i));
  const float threshold = largest * clip;
  double kept = 0.0;
  for (int i = 0; i < size_; ++i) {
    const float p = dst.get(i);
    if (p >= threshold)
      kept += p;
    else
      dst.set(i, 0.0f);
  }
  return static_cast<float>(kept);
}

void PortableVector::complementTo(VectorTensor& dst) const {
  mapInto(dst, [](float x, float) { return 1.0f - x; });
}

}  // namespace morvanta
