#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class TokenTableNode;

// Gathers token tables for their users. Children: a node list of
// TokenTableNodes (at least one), then the primary TokenTableNode; further
// children are ignored.
class TokenTableGroup : public GraphNode {
 public:
  explicit TokenTableGroup(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  TokenTableNode* primary() const { return primary_; }
  const std::vector<TokenTableNode*>& tables() const { return tables_; }

 private:
  TokenTableNode* primary_ = nullptr;
  std::vector<TokenTableNode*> tables_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeTokenTableGroup(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);

}  // namespace morvanta
