/*
 * Supplies the element-by-element fallbacks of the vector interface, built on size(), get(), set()
 * and copyTo(), so an implementation works before it has any fast path. The loops take their
 * length from the source, or in splitInto from the parts, and do not resize the destination.
 * writeValues is the one function here that can skip the virtual call per element, by writing to
 * raw storage.
 */
#include "engine/tensor/VectorTensor.h"

#include <cstring>

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

std::unique_ptr<VectorTensor> VectorTensor::clone(ComputeBackend* targetBackend, int mode) const {
  ENGINE_CHECK(targetBackend != nullptr, "clone needs a target back end");
  const int n = size();
  auto copy = targetBackend->createVector(n, false, mode != kFullPrecision);
  if (!copy) return nullptr;
  for (int i = 0; i < n; ++i) copy->set(i, get(i));
  return copy;
}

std::vector<float> VectorTensor::toVector() const {
  const int n = size();
  std::vector<float> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = get(i);
  return values;
}

void VectorTensor::combine(VectorTensor& dst, const VectorTensor& other) const {
  other.copyTo(dst);
  combineInto(dst);
}

void VectorTensor::combine2(VectorTensor& dst, const VectorTensor& other) const {
  other.copyTo(dst);
  combineInto2(dst);
}

void VectorTensor::scaleTo(VectorTensor& dst, float x) const {
  const int n = size();
  for (int i = 0; i < n; ++i) dst.set(i, get(i) * x);
}

void VectorTensor::scaleAddTo(VectorTensor& dst, float x) const {
  const int n = size();
  for (int i = 0; i < n; ++i) dst.set(i, get(i) * x + dst.get(i));
}

// Parts that are smaller in total leave the tail unread: sizes 2 and 3 on a vector of 6 take
// elements 0-1 and 2-4, and element 5 goes nowhere.
void VectorTensor::splitInto(const std::vector<VectorTensor*>& parts) const {
  int next = 0;  // get() ends the process when the parts outgrow this vector
  for (VectorTensor* part : parts) {
    ENGINE_CHECK(part != nullptr, "splitInto got a null part");
    const int count = part->size();
    for (int j = 0; j < count; ++j) part->set(j, get(next++));
  }
}

void writeValues(VectorTensor& dst, const float* values, int count) {
  // Returning here lets `values` be null for an empty write and keeps a negative count from
  // becoming a huge byte size below.
  if (count <= 0) return;
  if (float* out = dst.writeData()) {
    // memmove, unlike memcpy, allows `values` to overlap dst's own storage.
    std::memmove(out, values, sizeof(float) * static_cast<std::size_t>(count));
    return;
  }
  for (int i = 0; i < count; ++i) dst.set(i, values[i]);
}

}  // namespace morvanta
