#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class VectorTensor;

// One parameter vector per string of its list, and an optional default.
// Ungrouped, the node's own children are the default (a VectorParamNode or
// an EmptyNode for none) followed by one VectorParamNode per string.
// Grouped, it has exactly two children: a GroupNode holding those, and a
// VectorParamNode shared by all strings.
class StringVectorNode : public GraphNode {
 public:
  StringVectorNode(ComputeBackend* context, bool grouped);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  // A copy of the default vector, or of the first string's vector when
  // there is no default; null when there is neither.
  std::unique_ptr<VectorTensor> defaultCopy() const;
  // The vector of `text` (the first one for a repeated string), or null.
  VectorTensor* vectorFor(const std::string& text) const;

  bool grouped() const { return grouped_; }
  VectorTensor* defaultVector() const { return defaultVector_; }
  VectorTensor* sharedVector() const { return sharedVector_; }
  const std::vector<VectorTensor*>& vectors() const { return vectors_; }

  std::vector<std::string> strings;

 private:
  bool bindEntries(const GraphNode& holder);

  bool grouped_;
  VectorTensor* defaultVector_ = nullptr;
  VectorTensor* sharedVector_ = nullptr;
  std::vector<VectorTensor*> vectors_;
  std::unordered_map<std::string, std::int64_t> index_;
};

// More than 3 bytes: one string list. The registration decides `grouped`.
std::unique_ptr<GraphNode> makeStringVectorNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeGroupedStringVectorNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                       std::vector<std::uint8_t> blob);

}  // namespace morvanta
