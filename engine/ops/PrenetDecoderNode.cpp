#include "engine/ops/PrenetDecoderNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/RecurrentLayer.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

std::unique_ptr<GraphNode> PrenetDecoderNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<PrenetDecoderNode>(cloneContext(targetStore), parameters_), targetStore);
}

bool PrenetDecoderNode::bindChildren() {
  preLayer_ = outputLayer_ = nullptr;
  recurrent_ = nullptr;
  if (children.size() != 3) return false;
  auto* pre = dynamic_cast<LayerNode*>(child(0));
  auto* recurrent = dynamic_cast<RecurrentLayer*>(child(1));
  auto* out = dynamic_cast<LayerNode*>(child(2));
  if (pre == nullptr || recurrent == nullptr || out == nullptr) return false;
  if (recurrent->conditioningWidth() != requiredConditioningWidth(0)) return false;
  if (!acceptsWidth(out, recurrent->outputWidth())) return false;
  preLayer_ = pre;
  recurrent_ = recurrent;
  outputLayer_ = out;
  return true;
}

int PrenetDecoderNode::requiredConditioningWidth(int) const {
  return static_cast<int>(parameters_[2] + parameters_[3]);
}

int PrenetDecoderNode::conditioningWidth() const { return recurrent_ != nullptr ? recurrent_->conditioningWidth() : 0; }

void PrenetDecoderNode::process(TensorList& output, TensorList& frames, TensorList& recurrentInput,
                                TensorList& second) {
  lastEndOfStream_ = frames.endOfStream;
  preLayer_->process(preOutput_, frames);
  join(joined_, preOutput_, static_cast<int>(parameters_[2]), second, requiredConditioningWidth(0));
  recurrent_->processConditioned(recurrentOutput_, recurrentInput, joined_);
  outputLayer_->process(output, recurrentOutput_);
}

std::unique_ptr<GraphNode> makePrenetDecoderNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t>) {
  std::uint32_t parameters[4];
  if (!readDecoderParameters(words, length, parameters)) return nullptr;
  return std::make_unique<PrenetDecoderNode>(context, parameters);
}

}  // namespace morvanta
