#pragma once

#include "engine/tensor/VectorTensor.h"

namespace morvanta {

// The portable back end's vector: plain contiguous floats, computed with
// exact std:: maths element by element. It is the reference that every
// generated kernel is compared against, so it favours clarity over speed.
class PortableVector final : public VectorTensor {
 public:
  // Storage for `size` floats (zeroed when zeroFill); throws std::bad_alloc
  // when no storage can be had.
  PortableVector(ComputeBackend* backend, int size, bool zeroFill);
  ~PortableVector() override;

  int size() const override { return size_; }
  float get(int index) const override;
  void set(int index, float value) override;
  void resize(int newSize) override;

  void zero() override;
  void fillUniform(float lo, float hi) override;
  void fillNormal(float mean, float stddev) override;
  void copyTo(VectorTensor& dst) const override;

  void combineInto(VectorTensor& dst) const override;
  void combineInto2(VectorTensor& dst) const override;
  void scaleTo(VectorTensor& dst, float x) const override;
  void scaleAddTo(VectorTensor& dst, float x) const override;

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

  int capacity() const { return capacity_; }

 private:
  // dst[i] = f(this[i], dst[i]) for i < size(); dst must hold size() values.
  template <typename F>
  void mapInto(VectorTensor& dst, F f) const;

  float* data_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
};

}  // namespace morvanta
