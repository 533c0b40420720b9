/*
 * Builds a node from a word block and ties a feature normalizer to one string index per category.
 * The factory reads the category count and three integer lists; bindChildren later checks that the
 * children agree with that count. The lists are only stored and cloned here, not interpreted.
 */
#include "engine/modules/CategoryEncoderNode.h"

#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/StringIndexNode.h"

namespace morvanta {

CategoryEncoderNode::CategoryEncoderNode(ComputeBackend* context, std::uint32_t categoryCount)
    : GraphNode(context), categoryCount_(categoryCount) {}

std::unique_ptr<GraphNode> CategoryEncoderNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<CategoryEncoderNode>(cloneContext(targetStore), categoryCount_);
  copy->values1 = values1;
  copy->values2 = values2;
  copy->values3 = values3;
  return finishClone(std::move(copy), targetStore);
}

bool CategoryEncoderNode::bindChildren() {
  normalizer_ = nullptr;
  indexes_.clear();
  // Widened before adding 1, because the largest 32-bit count would otherwise wrap to 0 and match
  // a node without children.
  if (children.size() != static_cast<std::uint64_t>(categoryCount_) + 1) return false;
  auto* normalizer = dynamic_cast<FeatureNormalizer*>(child(0));
  if (normalizer == nullptr) return false;
  // Collected locally, so a wrong child part way through leaves indexes_ empty.
  std::vector<StringIndexNode*> indexes;
  for (std::size_t i = 1; i < children.size(); ++i) {
    auto* index = dynamic_cast<StringIndexNode*>(child(i));
    if (index == nullptr) return false;
    indexes.push_back(index);
  }
  normalizer_ = normalizer;
  indexes_ = std::move(indexes);
  return true;
}

std::unique_ptr<GraphNode> makeCategoryEncoderNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasAtLeast(16)) return nullptr;
  const std::uint64_t counts[3] = {block.uint32(1), block.uint32(2), block.uint32(3)};
  // Checked before any list is resized, so a count too large for the block allocates nothing.
  // Counts 2, 1 and 0 need 16 + 4 * 3 = 28 bytes; longer blocks are accepted.
  if (16 + 4 * (counts[0] + counts[1] + counts[2]) > static_cast<std::uint64_t>(length)) return nullptr;
  auto node = std::make_unique<CategoryEncoderNode>(context, block.uint32(0));
  // The first list starts after the four header words, and next runs on across all three lists.
  int next = 4;
  for (int list = 0; list < 3; ++list) {
    std::vector<std::int32_t>& values = list == 0 ? node->values1 : (list == 1 ? node->values2 : node->values3);
    values.resize(counts[list]);
    for (auto& v : values) v = block.int32(next++);
  }
  return node;
}

}  // namespace morvanta
