#pragma once

#include <memory>
#include <vector>

#include "engine/tensor/TensorBase.h"

namespace morvanta {

// A vector of single-precision values, reached only through this interface.
// The back end that created it decides the storage and the kernels; the
// default bodies here use only other virtual operations, so an implementation
// may override just its fast paths.
//
// Destination vectors (`dst`, `parts`) belong to the caller and must already
// have the needed size; only copyTo resizes its destination. Operations that
// read from `this` and write to `dst` accept dst == this.
class VectorTensor : public TensorBase {
 public:
  // Precision mode of clone(): kFullPrecision asks the target for single
  // precision storage; any other value allows half precision.
  static constexpr int kFullPrecision = 2;

  // A copy made by `targetBackend`'s createVector, filled element by element.
  virtual std::unique_ptr<VectorTensor> clone(ComputeBackend* targetBackend, int mode) const;
  // The values as a standard vector.
  std::vector<float> toVector() const;

  virtual int size() const = 0;
  // Element access; an index outside 0 .. size() - 1 ends the process.
  virtual float get(int index) const = 0;
  virtual void set(int index, float value) = 0;
  // Changes the element count, keeping the first min(old, new) values and
  // reallocating only when the capacity is too small.
  virtual void resize(int newSize) = 0;

  virtual void zero() = 0;
  // Each element in index order: lo + u * (hi - lo), u from the back end's generator.
  virtual void fillUniform(float lo, float hi) = 0;
  // Each element in index order: mean + stddev * a polar-method normal value.
  virtual void fillNormal(float mean, float stddev) = 0;
  // dst takes this vector's size and values.
  virtual void copyTo(VectorTensor& dst) const = 0;

  // dst[i] = dst[i] + this[i].
  virtual void combineInto(VectorTensor& dst) const = 0;
  // dst = this + other. Default: other.copyTo(dst), then combineInto(dst).
  virtual void combine(VectorTensor& dst, const VectorTensor& other) const;
  // dst[i] = dst[i] * this[i].
  virtual void combineInto2(VectorTensor& dst) const = 0;
  // dst = this * other element by element; default as combine.
  virtual void combine2(VectorTensor& dst, const VectorTensor& other) const;
  // dst[i] = this[i] * x.
  virtual void scaleTo(VectorTensor& dst, float x) const;
  // dst[i] = this[i] * x + dst[i].
  virtual void scaleAddTo(VectorTensor& dst, float x) const;
  // Consecutive elements go to parts[0], then parts[1], ..., each part taking
  // as many as its own size.
  virtual void splitInto(const std::vector<VectorTensor*>& parts) const;

  // dst[i] = max(this[i], 0).
  virtual void relu(VectorTensor& dst) const = 0;
  // dst[i] = tanh(this[i]).
  virtual void hyperbolicTangent(VectorTensor& dst) const = 0;
  // dst[i] = 1 / (1 + exp(-this[i])).
  virtual void logisticSigmoid(VectorTensor& dst) const = 0;
  // dst[i] = max(x, 0) + slope * min(x, 0).
  virtual void leakyRelu(VectorTensor& dst, float slope) const = 0;
  // dst[i] = min((exp(x) - 1) * alpha, 0) + max(x, 0).
  virtual void elu(VectorTensor& dst, float alpha) const = 0;
  // dst = exp(x - max) / sum of those.
  virtual void softmax(VectorTensor& dst) const = 0;
  // Softmax, then every probability below clip x the largest one becomes 0
  // (not renormalised). Returns the sum of the probabilities kept.
  virtual float softmaxWithCutoff(VectorTensor& dst, float clip) const = 0;
  // dst[i] = 1 - this[i].
  virtual void complementTo(VectorTensor& dst) const = 0;

  // Contiguous float storage, or null where an implementation has none.
  virtual const float* readData() const { return nullptr; }
  virtual float* writeData() { return nullptr; }
};

// Stores values[0 .. count) as dst's first `count` elements, through dst's
// raw storage when it has one (dst must hold at least `count` elements).
void writeValues(VectorTensor& dst, const float* values, int count);

}  // namespace morvanta
