#include "engine/modules/SequentialWrapper.h"

#include "engine/modules/ParameterWords.h"
#include "engine/modules/SequentialNode.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

SequentialWrapper::SequentialWrapper(ComputeBackend* context, std::int32_t first, std::int32_t second)
    : LayerNode(context), first_(first), second_(second) {}

std::unique_ptr<GraphNode> SequentialWrapper::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<SequentialWrapper>(cloneContext(targetStore), first_, second_), targetStore);
}

bool SequentialWrapper::bindChildren() {
  chain_ = children.size() == 1 ? dynamic_cast<SequentialNode*>(child(0)) : nullptr;
  return chain_ != nullptr;
}

void SequentialWrapper::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(chain_ != nullptr, "sequential wrapper used before a successful bind");
  chain_->process(output, input);
}

int SequentialWrapper::latency() const { return chain_ != nullptr ? chain_->latency() : 0; }

int SequentialWrapper::producedWidth(int width) const { return chain_ != nullptr ? chain_->widthAfter(width) : kAnyWidth; }

std::unique_ptr<GraphNode> makeSequentialWrapper(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(8)) return nullptr;
  return std::make_unique<SequentialWrapper>(context, block.int32(0), block.int32(1));
}

}  // namespace morvanta
