/*
 * Maps strings to numbers through a hash index that bindChildren builds from the public list. A
 * lookup before binding finds nothing, and a change to the list shows only after another bind.
 */
#include "engine/modules/StringIndexNode.h"

#include "engine/modules/StringList.h"

namespace morvanta {

StringIndexNode::StringIndexNode(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> StringIndexNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<StringIndexNode>(cloneContext(targetStore));
  copy->strings = strings;
  return finishClone(std::move(copy), targetStore);
}

bool StringIndexNode::bindChildren() {
  // Starting at 1 keeps 0 free for unknown strings: the list a, b, a gives a = 1 and b = 2.
  indexStrings(strings, 1, index_);
  return true;
}

std::int64_t StringIndexNode::lookup(const std::string& text) const {
  const auto it = index_.find(text);
  return it == index_.end() ? 0 : it->second;
}

std::unique_ptr<GraphNode> makeStringIndexNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t>) {
  // The list's count word alone takes 4 bytes.
  if (length <= 3) return nullptr;
  StringListReader reader(words, length);
  auto node = std::make_unique<StringIndexNode>(context);
  node->strings = reader.readList();
  if (reader.failed()) return nullptr;
  return node;
}

}  // namespace morvanta
