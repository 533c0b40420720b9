#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class FeatureNormalizer;

// Holds one FeatureNormalizer child and exposes it.
class NormalizerRefNode : public GraphNode {
 public:
  explicit NormalizerRefNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // Exactly one child that is a FeatureNormalizer.
  bool bindChildren() override;

  FeatureNormalizer* normalizer() const { return normalizer_; }

 private:
  FeatureNormalizer* normalizer_ = nullptr;
};

// Ignores its words; never rejects.
std::unique_ptr<GraphNode> makeNormalizerRefNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t> blob);

}  // namespace morvanta
