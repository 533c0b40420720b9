/*
 * Stores floats in 64-byte-aligned blocks and runs most element-wise operations through routines
 * fetched from the back end's kernel cache for the current size. Those operations check their
 * operands, then go through intoDestination, which skips empty vectors and protects a longer
 * destination's tail. elu and complementTo use plain loops instead and accept other vector
 * classes. Storage changes go through replaceStorage, which also drops the quantization buffer
 * because its length follows the capacity.
 */
#include "engine/tensor/jit/JitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitOperands.h"

namespace morvanta {
namespace {

constexpr std::int64_t kLineBytes = 64;

// Widens to 64 bits before multiplying, so a large size cannot overflow int. 17 floats take 68
// bytes and round up to 128; size 0 gives 0, which allocateStorage turns into a null pointer.
std::int64_t roundedCapacity(int size) {
  return (static_cast<std::int64_t>(size) * 4 + kLineBytes - 1) / kLineBytes * kLineBytes;
}

float* allocateStorage(std::int64_t bytes) {
  if (bytes == 0) return nullptr;
  auto* block = static_cast<float*>(alignedAlloc(kLineBytes, static_cast<std::size_t>(bytes)));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// dst[i] = f(src[i]) for i < n through raw storage or element access.
template <typename F>
void mapDirect(const float* src, int n, VectorTensor& dst, F f) {
  // Only the length is checked, not the class: a destination that offers no raw storage is written
  // element by element through set.
  ENGINE_CHECK(dst.size() >= n, "destination vector is shorter than the source");
  if (float* out = dst.writeData()) {
    for (int i = 0; i < n; ++i) out[i] = f(src[i]);
    return;
  }
  for (int i = 0; i < n; ++i) dst.set(i, f(src[i]));
}

}  // namespace

JitVector::JitVector(JitBackend* owner, int size, bool zeroFill, std::int64_t capacityBytes) {
  ENGINE_CHECK(owner != nullptr, "a JIT vector needs its back end");
  ENGINE_CHECK(size >= 0, "vector size must not be negative");
  setBackend(owner);
  kernels_ = &owner->kernelCache();
  // An explicit capacity may exceed what the size needs, which lets clone keep the source's
  // capacity, but it must still be whole lines.
  capacity_ = capacityBytes > 0 ? capacityBytes : roundedCapacity(size);
  ENGINE_CHECK(capacity_ >= roundedCapacity(size) && capacity_ % kLineBytes == 0, "capacity too small for the size");
  data_ = allocateStorage(capacity_);
  size_ = size;
  // Clears the whole capacity, so the padding that whole-register routines read is zero too.
  if (zeroFill && data_ != nullptr) std::memset(data_, 0, static_cast<std::size_t>(capacity_));
}

JitVector::~JitVector() {
  alignedFree(scratch_);
  alignedFree(data_);
}

std::unique_ptr<VectorTensor> JitVector::clone(ComputeBackend* targetBackend, int mode) const {
  if (targetBackend != backend()) return VectorTensor::clone(targetBackend, mode);
  auto copy = std::make_unique<JitVector>(static_cast<JitBackend*>(targetBackend), size_, false, capacity_);
  // Copies only the elements; the padding of the copy stays uninitialised.
  if (size_ > 0) std::memcpy(copy->data_, data_, sizeof(float) * static_cast<std::size_t>(size_));
  return copy;
}

float JitVector::get(int index) const {
  ENGINE_CHECK(index >= 0 && index < size_, "vector index out of range");
  return data_[index];
}

void JitVector::set(int index, float value) {
  ENGINE_CHECK(index >= 0 && index < size_, "vector index out of range");
  data_[index] = value;
}

void JitVector::replaceStorage(std::int64_t capacityBytes, int keep) {
  // Allocates before freeing, so a std::bad_alloc leaves the old storage and its contents in
  // place. keep must fit both the old and the new block.
  float* grown = allocateStorage(capacityBytes);
  if (keep > 0) std::memcpy(grown, data_, sizeof(float) * static_cast<std::size_t>(keep));
  alignedFree(data_);
  data_ = grown;
  capacity_ = capacityBytes;
  // The work buffer follows the capacity; it is made again when next needed.
  alignedFree(scratch_);
  scratch_ = nullptr;
  scratchBytes_ = 0;
}

void JitVector::resize(int newSize) {
  ENGINE_CHECK(newSize >= 0, "vector size must not be negative");
  // Shrinking, or growing within the capacity, keeps the block. Elements gained by growing are not
  // cleared.
  if (roundedCapacity(newSize) > capacity_) replaceStorage(roundedCapacity(newSize), std::min(size_, newSize));
  size_ = newSize;
}

void JitVector::zero() {
  if (size_ > 0) std::memset(data_, 0, sizeof(float) * static_cast<std::size_t>(size_));
}

void JitVector::fillUniform(float lo, float hi) { backend()->random().fillUniform(data_, size_, lo, hi); }

void JitVector::fillNormal(float mean, float stddev) {
  ParkMillerRandom& random = backend()->random();
  random.fillNormal(data_, size_, mean, stddev);
  // Each fill starts with fresh draws.
  random.discardSpare();
}

void JitVector::copyTo(VectorTensor& dst) const {
  if (&dst == this) return;
  if (typeid(dst) != typeid(JitVector)) {
    dst.resize(size_);
    writeValues(dst, data_, size_);
    return;
  }
  auto& target = static_cast<JitVector&>(dst);
  if (size_ <= target.size_) {
    // The storage stays; the recorded capacity becomes this vector's.
    if (size_ < target.size_) target.capacity_ = std::min(target.capacity_, capacity_);
  } else {
    // Nothing is kept, because the copy below overwrites every element.
    target.replaceStorage(capacity_, 0);
  }
  target.size_ = size_;
  if (size_ > 0) std::memcpy(target.data_, data_, sizeof(float) * static_cast<std::size_t>(size_));
}

template <typename Call>
auto JitVector::intoDestination(VectorTensor& dst, Call call) const -> decltype(call(nullptr)) {
  JitVector& d = destination(dst);
  // Generated routines need at least one element, and the storage may be null here. The result is
  // then a default value, so softmaxWithCutoff returns 0 for an empty vector.
  if (size_ == 0) return decltype(call(nullptr))();
  // Must live across the call, since its destructor puts the tail back. With 5 elements and a
  // destination of 12, elements 5 to 7 are saved; 8 to 11 lie beyond the last register.
  TailKeeper keep(d.data_, size_, d.size_);
  return call(d.data_);
}

JitVector& JitVector::destination(VectorTensor& dst) const {
  ENGINE_CHECK(typeid(dst) == typeid(JitVector), "a JIT vector operation needs a JIT vector destination");
  ENGINE_CHECK(dst.size() >= size_, "destination vector is shorter than the source");
  return static_cast<JitVector&>(dst);
}

const JitVector& JitVector::operand(const VectorTensor& other) const {
  ENGINE_CHECK(typeid(other) == typeid(JitVector), "a JIT vector operation needs a JIT vector operand");
  ENGINE_CHECK(other.size() >= size_, "operand vector is shorter than the source");
  return static_cast<const JitVector&>(other);
}

void JitVector::combineInto(VectorTensor& dst) const {
  intoDestination(dst, [&](float* out) { kernels_->addInto(size_)(out, data_); });
}

void JitVector::combine(VectorTensor& dst, const VectorTensor& other) const {
  const float* b = operand(other).data_;
  intoDestination(dst, [&](float* out) { kernels_->add(size_)(out, data_, b); });
}

void JitVector::combineInto2(VectorTensor& dst) const {
  intoDestination(dst, [&](float* out) { kernels_->mulInto(size_)(out, data_); });
}

void JitVector::combine2(VectorTensor& dst, const VectorTensor& other) const {
  const float* b = operand(other).data_;
  intoDestination(dst, [&](float* out) { kernels_->mul(size_)(out, data_, b); });
}

void JitVector::scaleTo(VectorTensor& dst, float x) const {
  intoDestination(dst, [&](float* out) { kernels_->scale(size_)(out, data_, x); });
}

void JitVector::scaleAddTo(VectorTensor& dst, float x) const {
  intoDestination(dst, [&](float* out) { kernels_->scaleAdd(size_)(out, data_, x); });
}

void JitVector::splitInto(const std::vector<VectorTensor*>& parts) const {
  int next = 0;
  // Parts are filled in order, each by its own size, and together they may cover less than the
  // vector: parts of 4 and 3 from 10 elements leave the last 3 uncopied.
  for (VectorTensor* part : parts) {
    ENGINE_CHECK(part != nullptr, "splitInto got a null part");
    const int count = part->size();
    ENGINE_CHECK(count <= size_ - next, "the parts hold more elements than the vector");
    writeValues(*part, data_ + next, count);
    next += count;
  }
}

void JitVector::relu(VectorTensor& dst) const {
  intoDestination(dst, [&](float* out) { kernels_->relu(size_)(out, data_); });
}

void JitVector::hyperbolicTangent(VectorTensor& dst) const {
  intoDestination(dst, [&](float* out) { kernels_->tanh(size_)(out, data_); });
}

void JitVector::logisticSigmoid(VectorTensor& dst) const {
  intoDestination(dst, [&](float* out) { kernels_->sigmoid(size_)(out, data_); });
}

void JitVector::leakyRelu(VectorTensor& dst, float slope) const {
  intoDestination(dst, [&](float* out) { kernels_->leakyRelu(size_)(out, data_, slope); });
}

void JitVector::elu(VectorTensor& dst, float alpha) const {
  // One of the two terms is zero when alpha is positive: x = 2 gives 2 + 0, and x = -1 gives 0 -
  // 0.632 x alpha.
  mapDirect(data_, size_, dst,
            [alpha](float x) { return std::max(x, 0.0f) + std::min((std::exp(x) - 1.0f) * alpha, 0.0f); });
}

void JitVector::softmax(VectorTensor& dst) const {
  intoDestination(dst, [&](float* out) { kernels_->softmax(size_)(out, data_); });
}

float JitVector::softmaxWithCutoff(VectorTensor& dst, float clip) const {
  return intoDestination(dst, [&](float* out) { return kernels_->softmaxCutoff(size_)(out, data_, clip); });
}

void JitVector::complementTo(VectorTensor& dst) const {
  mapDirect(data_, size_, dst, [](float x) { return 1.0f - x; });
}

std::int16_t* JitVector::quantizedScratch() const {
  // A capacity of 64 bytes asks for 256 bytes, or 128 values. A buffer that is already large
  // enough is returned with its previous contents, not cleared again.
  const std::int64_t needed = 2 * capacity_ + 128;
  if (scratch_ == nullptr || scratchBytes_ < needed) {
    auto* block = static_cast<std::int16_t*>(alignedAlloc(kLineBytes, static_cast<std::size_t>(needed)));
    if (block == nullptr) throw std::bad_alloc();
    // Routines read whole registers of it; keep lanes never written defined.
    std::memset(block, 0, static_cast<std::size_t>(needed));
    alignedFree(scratch_);
    scratch_ = block;
    scratchBytes_ = needed;
  }
  return scratch_;
}

}  // namespace morvanta
