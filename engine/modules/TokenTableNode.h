#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

// A named token table with four string lists, read from the parameter
// words. Binding indexes `tokens` and `list4` (string to 0-based position;
// with duplicates the first position wins) and needs no children. The
// meaning of list2 and list3 is their users'; they are kept as read.
class TokenTableNode : public GraphNode {
 public:
  explicit TokenTableNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  // The position of `token` in tokens / list4, or -1.
  std::int64_t tokenPosition(const std::string& token) const;
  std::int64_t list4Position(const std::string& entry) const;

  std::string tableName;
  std::vector<std::string> tokens, list2, list3, list4;

 private:
  std::unordered_map<std::string, std::int64_t> tokenIndex_;
  std::unordered_map<std::string, std::int64_t> list4Index_;
};

// Form A (at least 12 bytes): three lists, tokens, list2 and list4.
// Form B (at least 16): a name (u32 length and bytes), then those three lists.
// Form C (at least 16): a name, then four lists: tokens, list2, list3, list4.
// A list or name that runs past the block gives null.
std::unique_ptr<GraphNode> makeTokenTableNodeA(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeTokenTableNodeB(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);
std::unique_ptr<GraphNode> makeTokenTableNodeC(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);

}  // namespace morvanta
