#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// The 5-byte parameter block of the normalisation layers: epsilon (a float
// added to the variance) and bit 0 of byte 4, whether a learned scale and
// shift follow.
struct NormConfig {
  float epsilon = -1.0f;
  bool affine = false;
};

// Exactly 5 bytes with a finite epsilon >= 0; false rejects the block.
bool readNormConfig(const std::uint32_t* words, int length, NormConfig& config);

// (x - mean) / sqrt(variance + epsilon), with the variance clamped at 0 and
// a zero deviation giving 0 rather than 0 / 0.
struct Standardizer {
  float mean = 0.0f;
  float deviation = 0.0f;
  float operator()(float x) const { return deviation == 0.0f ? 0.0f : (x - mean) / deviation; }
};

// Two passes over `count` values read through `value(i)`: the mean, then the
// mean squared distance from it.
template <typename Read>
Standardizer makeStandardizer(long long count, float epsilon, Read value) {
  Standardizer s;
  if (count < 1) return s;
  float sum = 0.0f;
  for (long long i = 0; i < count; ++i) sum += value(i);
  s.mean = sum / static_cast<float>(count);
  float squares = 0.0f;
  for (long long i = 0; i < count; ++i) {
    const float d = value(i) - s.mean;
    squares += d * d;
  }
  const float variance = std::max(squares / static_cast<float>(count), 0.0f);  // NaN stays NaN
  s.deviation = std::sqrt(variance + epsilon);
  return s;
}

// Base of the normalisation layers: the parameter block, the child rule
// shared by both (no children without affine, exactly two with it) and the
// common start of process().
class NormNodeBase : public LayerNode {
 public:
  int producedWidth(int width) const override { return width; }
  NormNodeBase(ComputeBackend* context, const NormConfig& config);

  // Without affine: no children. With it: exactly two, taken by bindAffine.
  bool bindChildren() override;
  const NormConfig& config() const { return config_; }

 protected:
  // Takes gamma and beta from the two children; false when they do not fit.
  virtual bool bindAffine(const GraphNode* gamma, const GraphNode* beta) = 0;
  virtual void clearAffine() = 0;
  // Shapes the output like the input block (each frame of the first frame's
  // width), copies endOfStream and answers that width.
  int prepareOutput(TensorList& output, const TensorList& input);

  NormConfig config_;

 private:
  OutputPool pool_;
};

}  // namespace morvanta
