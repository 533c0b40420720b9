/*
 * Exposes a single FeatureNormalizer child through a typed pointer that bindChildren sets; until a
 * bind succeeds the pointer is null.
 */
#include "engine/modules/NormalizerRefNode.h"

#include "engine/modules/FeatureNormalizer.h"

namespace morvanta {

NormalizerRefNode::NormalizerRefNode(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> NormalizerRefNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<NormalizerRefNode>(cloneContext(targetStore)), targetStore);
}

bool NormalizerRefNode::bindChildren() {
  normalizer_ = nullptr;
  if (children.size() != 1) return false;
  // The cast gives null for a child of another type, so one test on the result rejects the tree
  // and normalizer_ stays cleared.
  normalizer_ = dynamic_cast<FeatureNormalizer*>(child(0));
  return normalizer_ != nullptr;
}

std::unique_ptr<GraphNode> makeNormalizerRefNode(ComputeBackend* context, const std::uint32_t*, int,
                                                 std::vector<std::uint8_t>) {
  return std::make_unique<NormalizerRefNode>(context);
}

}  // namespace morvanta
