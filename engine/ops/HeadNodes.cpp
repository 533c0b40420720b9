#include "engine/ops/HeadNodes.h"

#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/ops/OperatorSupport.h"
#include "engine/ops/TensorPairNode.h"

namespace morvanta {

std::unique_ptr<GraphNode> OutputSpecNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<OutputSpecNode>(cloneContext(targetStore), widthA_, widthB_), targetStore);
}

bool OutputSpecNode::bindChildren() {
  scaler_ = nullptr;
  if (children.size() != 1) return false;
  scaler_ = dynamic_cast<FeatureNormalizer*>(child(0));
  return scaler_ != nullptr;
}

std::unique_ptr<GraphNode> HeadPairNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<HeadPairNode>(cloneContext(targetStore)), targetStore);
}

bool HeadPairNode::bindChildren() { return bindLayerPair(*this, a_, b_); }

// Exactly 4 bytes: the widths wa and wb as unsigned 16-bit values.
std::unique_ptr<GraphNode> makeOutputSpecNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return nullptr;
  return std::make_unique<OutputSpecNode>(context, halfWord(block, 0), halfWord(block, 1));
}

// An empty block.
std::unique_ptr<GraphNode> makeHeadPairNode(ComputeBackend* context, const std::uint32_t*, int length,
                                            std::vector<std::uint8_t>) {
  if (length != 0) return nullptr;
  return std::make_unique<HeadPairNode>(context);
}

}  // namespace morvanta
