#include "engine/voice/EmbeddedEngineNode.h"

#include <cmath>
#include <cstdio>

#include "engine/modules/ParameterWords.h"
#include "engine/voice/BufferPool.h"

namespace morvanta {

EmbeddedEngineNode::EmbeddedEngineNode(ComputeBackend* context, std::int32_t featureCount, float gainA, float gainB,
                                       float extraValue)
    : EngineHostNode(context), featureCount_(featureCount), gainA_(gainA), gainB_(gainB), extraValue_(extraValue) {
  hostFlags = kConcreteHost;
}

std::unique_ptr<GraphNode> EmbeddedEngineNode::clone(ParameterStore* targetStore) const {
  auto copy =
      std::make_unique<EmbeddedEngineNode>(cloneContext(targetStore), featureCount_, gainA_, gainB_, extraValue_);
  copy->hostFlags = static_cast<std::uint8_t>(kConcreteHost | (hostFlags & kAcceptsSourceCallback));
  return finishClone(std::move(copy), targetStore);
}

void EmbeddedEngineNode::reset() {
  resetChildren();
  blockState_ = 0;
}

bool EmbeddedEngineNode::bindChildren() {
  std::fputs("EmbeddedEngineNode is not supported\n", stdout);
  return false;
}

void EmbeddedEngineNode::process(const EngineBlockRecord& block) {
  if (block.outputs != nullptr) releaseBuffers(*block.outputs);
}

std::unique_ptr<GraphNode> makeEmbeddedEngineNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(16)) return nullptr;
  const std::int32_t featureCount = block.int32(0);
  const float gainA = std::exp(block.float32(1));
  const float gainB = std::exp(block.float32(2));
  const float extraValue = block.float32(3);
  if (featureCount <= 0 || !std::isfinite(gainA) || !std::isfinite(gainB) || !std::isfinite(extraValue)) {
    return nullptr;
  }
  return std::make_unique<EmbeddedEngineNode>(context, featureCount, gainA, gainB, extraValue);
}

}  // namespace morvanta
