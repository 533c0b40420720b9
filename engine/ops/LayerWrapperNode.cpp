#include "engine/ops/LayerWrapperNode.h"

#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

std::unique_ptr<GraphNode> LayerWrapperNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<LayerWrapperNode>(cloneContext(targetStore), first_, second_), targetStore);
}

bool LayerWrapperNode::bindChildren() {
  layer_ = nullptr;
  if (children.size() != 1) return false;
  layer_ = dynamic_cast<LayerNode*>(child(0));
  return layer_ != nullptr;
}

// Exactly 4 bytes: two unsigned 16-bit values.
std::unique_ptr<GraphNode> makeLayerWrapperNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return nullptr;
  return std::make_unique<LayerWrapperNode>(context, halfWord(block, 0), halfWord(block, 1));
}

}  // namespace morvanta
