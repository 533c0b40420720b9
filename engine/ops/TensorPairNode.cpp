#include "engine/ops/TensorPairNode.h"

#include "engine/modules/LayerNode.h"
#include "engine/ops/OperatorFactories.h"

namespace morvanta {

bool bindLayerPair(GraphNode& node, LayerNode*& first, LayerNode*& second) {
  first = second = nullptr;
  if (node.childCount() != 2) return false;
  auto* a = dynamic_cast<LayerNode*>(node.child(0));
  auto* b = dynamic_cast<LayerNode*>(node.child(1));
  if (a == nullptr || b == nullptr) return false;
  first = a;
  second = b;
  return true;
}

std::unique_ptr<GraphNode> TensorPairNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<TensorPairNode>(cloneContext(targetStore)), targetStore);
}

bool TensorPairNode::bindChildren() { return bindLayerPair(*this, first_, second_); }

// An empty block.
std::unique_ptr<GraphNode> makeTensorPairNode(ComputeBackend* context, const std::uint32_t*, int length,
                                              std::vector<std::uint8_t>) {
  if (length != 0) return nullptr;
  return std::make_unique<TensorPairNode>(context);
}

}  // namespace morvanta
