#pragma once

#include <cstdint>

#include "engine/tensor/VectorTensor.h"

namespace morvanta {

class JitBackend;
class JitKernelCache;

// The JIT back end's vector: floats in 64-byte-aligned storage rounded up to
// whole 64-byte lines, whose element-wise operations call routines that the
// back end's kernel cache generated for exactly this element count.
//
// Operands of the generated routines must be JitVectors (of any JIT back
// end) with at least size() elements; anything else ends the process. When a
// destination is longer than this vector, its elements past size() keep
// their values: the routines work in whole registers, so the few elements
// that share the last register are saved and put back around the call.
class JitVector final : public VectorTensor {
 public:
  // Storage for `size` floats, zeroed when zeroFill; throws std::bad_alloc
  // when no storage can be had. `capacityBytes` 0 means 4 x size rounded up
  // to 64.
  JitVector(JitBackend* backend, int size, bool zeroFill, std::int64_t capacityBytes = 0);
  ~JitVector() override;

  // Same back end: a JitVector of the same size and capacity. Another back
  // end: the generic element copy.
  std::unique_ptr<VectorTensor> clone(ComputeBackend* targetBackend, int mode) const override;

  int size() const override { return size_; }
  float get(int index) const override;
  void set(int index, float value) override;
  void resize(int newSize) override;

  void zero() override;
  void fillUniform(float lo, float hi) override;
  void fillNormal(float mean, float stddev) override;
  // Into a JitVector not shorter than this one: its storage is kept and its
  // size shrinks; into a shorter one: it gets new storage of this capacity.
  void copyTo(VectorTensor& dst) const override;

  void combineInto(VectorTensor& dst) const override;
  void combine(VectorTensor& dst, const VectorTensor& other) const override;
  void combineInto2(VectorTensor& dst) const override;
  void combine2(VectorTensor& dst, const VectorTensor& other) const override;
  void scaleTo(VectorTensor& dst, float x) const override;
  void scaleAddTo(VectorTensor& dst, float x) const override;
  void splitInto(const std::vector<VectorTensor*>& parts) const override;

  void relu(VectorTensor& dst) const override;
  void hyperbolicTangent(VectorTensor& dst) const override;
  void logisticSigmoid(VectorTensor& dst) const override;
  void leakyRelu(VectorTensor& dst, float slope) const override;
  void elu(VectorTensor& dst, float alpha) const override;
  void softmax(VectorTensor& dst) const override;
  float softmaxWithCutoff(VectorTensor& dst, float clip) const override;
  void complementTo(VectorTensor& dst) const override;

  const float* readData() const override { return data_; }
  float* writeData() override { return data_; }

  // Storage length in bytes.
  std::int64_t capacityBytes() const { return capacity_; }
  // A 16-bit work buffer of 2 x capacity + 128 bytes for the quantized
  // matrix products, made on first use and kept (also for a const vector:
  // it belongs to the vector's storage, not to its value). One vector must
  // not serve two quantized products at the same time.
  std::int16_t* quantizedScratch() const;

 private:
  // `dst` as a JitVector with room for this vector's elements.
  JitVector& destination(VectorTensor& dst) const;
  const JitVector& operand(const VectorTensor& other) const;
  // Checks dst, then runs call(dst's storage) with dst's elements past
  // size() kept; zero-length vectors call nothing.
  template <typename Call>
  auto intoDestination(VectorTensor& dst, Call call) const -> decltype(call(nullptr));
  void replaceStorage(std::int64_t capacityBytes, int keep);

  JitKernelCache* kernels_ = nullptr;
  float* data_ = nullptr;
  int size_ = 0;
  std::int64_t capacity_ = 0;
  mutable std::int16_t* scratch_ = nullptr;
  mutable std::int64_t scratchBytes_ = 0;
};

}  // namespace morvanta
