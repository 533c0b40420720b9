/*
 * Reads a token table from parameter words and answers string-to-position lookups from two hash
 * maps. The three factories pass through one reader function and differ only in the fields they
 * expect. The maps are filled by bindChildren, so lookups on a newly made node give -1, and later
 * edits to the public lists show up only after another bind.
 */
#include "engine/modules/TokenTableNode.h"

#include "engine/modules/StringList.h"

namespace morvanta {
namespace {

enum class Form { kA, kB, kC };

std::unique_ptr<GraphNode> makeTokenTable(ComputeBackend* context, const std::uint32_t* words, int length, Form form) {
  if (length < (form == Form::kA ? 12 : 16)) return nullptr;
  StringListReader reader(words, length);
  auto node = std::make_unique<TokenTableNode>(context);
  // The reads must follow the stored order, as each continues where the last one stopped. list3
  // stays empty except for kC.
  if (form != Form::kA) node->tableName = reader.readString();
  node->tokens = reader.readList();
  node->list2 = reader.readList();
  if (form == Form::kC) node->list3 = reader.readList();
  node->list4 = reader.readList();
  // One test after all the reads is enough; on failure the partly filled node is destroyed here.
  if (reader.failed()) return nullptr;
  return node;
}

}  // namespace

TokenTableNode::TokenTableNode(ComputeBackend* context) : GraphNode(context) {}

// Leaves out the two maps, which bindChildren derives from the copied lists.
std::unique_ptr<GraphNode> TokenTableNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<TokenTableNode>(cloneContext(targetStore));
  copy->tableName = tableName;
  copy->tokens = tokens;
  copy->list2 = list2;
  copy->list3 = list3;
  copy->list4 = list4;
  return finishClone(std::move(copy), targetStore);
}

bool TokenTableNode::bindChildren() {
  // Emptied before the child check, so a refused node finds nothing rather than answering from an
  // older binding.
  tokenIndex_.clear();
  list4Index_.clear();
  if (!children.empty()) return false;
  indexStrings(tokens, 0, tokenIndex_);
  indexStrings(list4, 0, list4Index_);
  return true;
}

// Position 0 is a valid hit, so callers must compare with -1 and not test for zero.
std::int64_t TokenTableNode::tokenPosition(const std::string& token) const {
  const auto it = tokenIndex_.find(token);
  return it == tokenIndex_.end() ? -1 : it->second;
}

std::int64_t TokenTableNode::list4Position(const std::string& entry) const {
  const auto it = list4Index_.find(entry);
  return it == list4Index_.end() ? -1 : it->second;
}

std::unique_ptr<GraphNode> makeTokenTableNodeA(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t>) {
  return makeTokenTable(context, words, length, Form::kA);
}

std::unique_ptr<GraphNode> makeTokenTableNodeB(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t>) {
  return makeTokenTable(context, words, length, Form::kB);
}

std::unique_ptr<GraphNode> makeTokenTableNodeC(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t>) {
  return makeTokenTable(context, words, length, Form::kC);
}

}  // namespace morvanta
