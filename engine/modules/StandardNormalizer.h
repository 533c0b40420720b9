#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/GraphNode.h"

namespace morvanta {

// normalize: (x - mean) / deviation, or (x - mean) x inverse when the
// optional third child is given (used as it is, even if it is not exactly
// the reciprocal); denormalize: mean + deviation x y. The clamp flag has no
// effect. Children: two or three vector parameter nodes of one size.
class StandardNormalizer : public FeatureNormalizer, public GraphNode {
 public:
  explicit StandardNormalizer(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  float normalize(int index, float value, bool clamp) const override;
  float denormalize(int index, float value) const override;
  int featureCount() const override;

 private:
  VectorTensor* mean_ = nullptr;
  VectorTensor* deviation_ = nullptr;
  VectorTensor* inverseDeviation_ = nullptr;
};

// Ignores its words; never rejects.
std::unique_ptr<GraphNode> makeStandardNormalizer(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);

}  // namespace morvanta
