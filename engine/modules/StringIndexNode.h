#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

// Numbers the strings of one list from 1, so that 0 means "unknown". Binding
// builds the index (the first occurrence of a string wins) and accepts any
// children.
class StringIndexNode : public GraphNode {
 public:
  explicit StringIndexNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  // position + 1, or 0 for a string not in the list.
  std::int64_t lookup(const std::string& text) const;

  std::vector<std::string> strings;

 private:
  std::unordered_map<std::string, std::int64_t> index_;
};

// More than 3 bytes: one string list.
std::unique_ptr<GraphNode> makeStringIndexNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);

}  // namespace morvanta
