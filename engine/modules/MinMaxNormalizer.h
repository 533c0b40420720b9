#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/GraphNode.h"

namespace morvanta {

// Maps each element's [min, max] onto the target range [lo, hi]:
//   normalize:   lo + (hi - lo) * a, a = (x - min) / (max - min + 1e-5),
//                a clamped to [-1, 1] on request;
//   denormalize: min + (max - min) * (y - lo) / (hi - lo).
// Children: the minimum and the maximum (vector parameter nodes of equal
// size, or EmptyNodes, which stand for 0 and 1 in every element) and the
// two-element range (lo, hi), which must not be empty and must be finite
// with hi != lo (denormalize divides by hi - lo).
class MinMaxNormalizer : public FeatureNormalizer, public GraphNode {
 public:
  explicit MinMaxNormalizer(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  float normalize(int index, float value, bool clamp) const override;
  float denormalize(int index, float value) const override;
  int featureCount() const override;

  float lo() const { return lo_; }
  float hi() const { return hi_; }

 private:
  float minimum(int index) const;
  float maximum(int index) const;

  float lo_ = 0.0f;
  float hi_ = 1.0f;
  VectorTensor* minValues_ = nullptr;
  VectorTensor* maxValues_ = nullptr;
  VectorTensor* range_ = nullptr;
};

// Takes no parameter words: a block of any other length than 0 gives null.
std::unique_ptr<GraphNode> makeMinMaxNormalizer(ComputeBackend* context, const std::uint32_t* words, int length,
                                                std::vector<std::uint8_t> blob);

}  // namespace morvanta
