#include "engine/modules/ShapeFunctionNodes.h"

#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/StftNode.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

CosineShapeNode::CosineShapeNode(ComputeBackend* context, int count) : ShapeFunctionNode(context), count_(count) {}

std::unique_ptr<GraphNode> CosineShapeNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<CosineShapeNode>(cloneContext(targetStore), count_), targetStore);
}

void CosineShapeNode::evaluate(std::vector<float>& values, float p) const { fillCosineWindow(values, p); }

std::unique_ptr<GraphNode> LinearPairShapeNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<LinearPairShapeNode>(cloneContext(targetStore)), targetStore);
}

void LinearPairShapeNode::evaluate(std::vector<float>& values, float p) const {
  ENGINE_CHECK(values.size() >= 3, "the linear pair shape gives three values");
  const float q = 1.0f - p;
  values[0] = p;
  values[1] = q;
  values[2] = 2.0f * (p * p + q * q) - 1.0f;
}

std::unique_ptr<GraphNode> makeCosineShapeNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return nullptr;
  const std::int32_t count = block.int32(0);
  if (count < 0 || count > limits::kMaxWidth) return nullptr;
  return std::make_unique<CosineShapeNode>(context, count);
}

std::unique_ptr<GraphNode> makeLinearPairShapeNode(ComputeBackend* context, const std::uint32_t*, int,
                                                   std::vector<std::uint8_t>) {
  return std::make_unique<LinearPairShapeNode>(context);
}

}  // namespace morvanta
