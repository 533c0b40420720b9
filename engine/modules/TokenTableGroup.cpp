/*
 * Resolves generic child nodes into typed pointers to token tables, which bindChildren sets and
 * the accessors hand out. The factory and the constructor leave them empty.
 */
#include "engine/modules/TokenTableGroup.h"

#include "engine/modules/GroupNode.h"
#include "engine/modules/TokenTableNode.h"

namespace morvanta {

TokenTableGroup::TokenTableGroup(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> TokenTableGroup::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<TokenTableGroup>(cloneContext(targetStore)), targetStore);
}

bool TokenTableGroup::bindChildren() {
  // Cleared before any check, so a failed rebind leaves no pointers from an earlier binding.
  primary_ = nullptr;
  tables_.clear();
  if (children.size() < 2) return false;
  auto* list = dynamic_cast<GroupNode*>(child(0));
  auto* primary = dynamic_cast<TokenTableNode*>(child(1));
  if (list == nullptr || primary == nullptr || list->childCount() == 0) return false;
  // Collected locally first, so a child of the wrong type midway leaves tables_ empty instead of
  // partly filled.
  std::vector<TokenTableNode*> tables;
  for (std::size_t i = 0; i < list->childCount(); ++i) {
    auto* table = dynamic_cast<TokenTableNode*>(list->child(i));
    if (table == nullptr) return false;
    tables.push_back(table);
  }
  primary_ = primary;
  tables_ = std::move(tables);
  return true;
}

std::unique_ptr<GraphNode> makeTokenTableGroup(ComputeBackend* context, const std::uint32_t*, int,
                                               std::vector<std::uint8_t>) {
  return std::make_unique<TokenTableGroup>(context);
}

}  // namespace morvanta
