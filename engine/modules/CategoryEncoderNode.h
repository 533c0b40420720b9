#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class FeatureNormalizer;
class StringIndexNode;

// Combines a FeatureNormalizer with one StringIndexNode per category, and
// keeps three integer lists from its words for its users. Children:
// categoryCount + 1: the normalizer, then the string indexes in order.
class CategoryEncoderNode : public GraphNode {
 public:
  CategoryEncoderNode(ComputeBackend* context, std::uint32_t categoryCount);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  std::uint32_t categoryCount() const { return categoryCount_; }
  FeatureNormalizer* normalizer() const { return normalizer_; }
  const std::vector<StringIndexNode*>& indexes() const { return indexes_; }

  std::vector<std::int32_t> values1, values2, values3;

 private:
  std::uint32_t categoryCount_;
  FeatureNormalizer* normalizer_ = nullptr;
  std::vector<StringIndexNode*> indexes_;
};

// categoryCount, n1, n2, n3 (u32), then n1 + n2 + n3 int32 values; the block
// must hold all of them (the sum is taken in 64 bits).
std::unique_ptr<GraphNode> makeCategoryEncoderNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t> blob);

}  // namespace morvanta
