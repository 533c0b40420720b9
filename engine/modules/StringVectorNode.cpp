/*
 * Binds a list of strings to parameter vectors held by child nodes and finds a vector by its
 * string. Both factories share one parser and differ only in the grouped flag, which decides where
 * bindChildren looks for the vectors. bindEntries resolves them from the chosen holder, after
 * which the string index is built. The vector pointers are borrowed from the children, so they are
 * usable only while those exist.
 */
#include "engine/modules/StringVectorNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/StringList.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {
namespace {

std::unique_ptr<GraphNode> makeStringVector(ComputeBackend* context, const std::uint32_t* words, int length,
                                            bool grouped) {
  if (length <= 3) return nullptr;
  StringListReader reader(words, length);
  auto node = std::make_unique<StringVectorNode>(context, grouped);
  node->strings = reader.readList();
  if (reader.failed()) return nullptr;
  return node;
}

}  // namespace

StringVectorNode::StringVectorNode(ComputeBackend* context, bool grouped) : GraphNode(context), grouped_(grouped) {}

std::unique_ptr<GraphNode> StringVectorNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<StringVectorNode>(cloneContext(targetStore), grouped_);
  // Only the strings are copied here; the vector pointers refer to this node's children and are
  // not carried over.
  copy->strings = strings;
  return finishClone(std::move(copy), targetStore);
}

bool StringVectorNode::bindEntries(const GraphNode& holder) {
  // The extra child is the default in first place, so three strings need four children.
  if (holder.childCount() != strings.size() + 1) return false;
  VectorTensor* fallback = nullptr;
  if (!optionalVectorParam(holder.child(0), fallback)) return false;
  // Collected locally, so a bad child halfway through leaves the members as they were.
  std::vector<VectorTensor*> vectors;
  for (std::size_t i = 1; i < holder.childCount(); ++i) {
    VectorTensor* v = vectorParam(holder.child(i));
    if (v == nullptr) return false;
    vectors.push_back(v);
  }
  defaultVector_ = fallback;
  vectors_ = std::move(vectors);
  return true;
}

bool StringVectorNode::bindChildren() {
  // Emptied first, so after a refused bind vectorFor finds no string and cannot index into missing
  // vectors.
  sharedVector_ = nullptr;
  defaultVector_ = nullptr;
  vectors_.clear();
  index_.clear();
  if (grouped_) {
    if (children.size() != 2) return false;
    auto* group = dynamic_cast<GroupNode*>(child(0));
    VectorTensor* shared = vectorParam(child(1));
    // bindEntries comes last in this test, so it stores nothing when the group or the shared
    // vector is unusable.
    if (group == nullptr || shared == nullptr || !bindEntries(*group)) return false;
    sharedVector_ = shared;
  } else if (!bindEntries(*this)) {
    return false;
  }
  // Offset 0 makes the stored number the index into vectors_, and bindEntries has ensured one
  // vector per string.
  indexStrings(strings, 0, index_);
  return true;
}

std::unique_ptr<VectorTensor> StringVectorNode::defaultCopy() const {
  const VectorTensor* source = defaultVector_ != nullptr ? defaultVector_ : (vectors_.empty() ? nullptr : vectors_[0]);
  if (source == nullptr) return nullptr;
  // The caller owns this copy, so changing it leaves the child's vector untouched.
  return source->clone(source->backend(), VectorTensor::kFullPrecision);
}

VectorTensor* StringVectorNode::vectorFor(const std::string& text) const {
  const auto it = index_.find(text);
  return it == index_.end() ? nullptr : vectors_[static_cast<std::size_t>(it->second)];
}

std::unique_ptr<GraphNode> makeStringVectorNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                std::vector<std::uint8_t>) {
  return makeStringVector(context, words, length, false);
}

std::unique_ptr<GraphNode> makeGroupedStringVectorNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                       std::vector<std::uint8_t>) {
  return makeStringVector(context, words, length, true);
}

}  // namespace morvanta
