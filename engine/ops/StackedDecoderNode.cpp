#include "engine/ops/StackedDecoderNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/RecurrentLayer.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

std::unique_ptr<GraphNode> StackedDecoderNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<StackedDecoderNode>(cloneContext(targetStore), parameters_), targetStore);
}

bool StackedDecoderNode::bindChildren() {
  first_ = second_ = nullptr;
  outputLayer_ = nullptr;
  if (children.size() != 3) return false;
  auto* first = dynamic_cast<RecurrentLayer*>(child(0));
  auto* second = dynamic_cast<RecurrentLayer*>(child(1));
  auto* out = dynamic_cast<LayerNode*>(child(2));
  if (first == nullptr || second == nullptr || out == nullptr) return false;
  if (second->mainWidth() != first->outputWidth() || second->conditioningWidth() != first->conditioningWidth())
    return false;
  if (first->conditioningWidth() < static_cast<int>(parameters_[3])) return false;
  if (!acceptsWidth(out, second->outputWidth())) return false;
  first_ = first;
  second_ = second;
  outputLayer_ = out;
  return true;
}

int StackedDecoderNode::requiredConditioningWidth(int frameWidth) const {
  return frameWidth + static_cast<int>(parameters_[3]);
}

int StackedDecoderNode::conditioningWidth() const { return first_ != nullptr ? first_->conditioningWidth() : 0; }

void StackedDecoderNode::process(TensorList& output, TensorList& frames, TensorList& recurrentInput,
                                 TensorList& second) {
  lastEndOfStream_ = frames.endOfStream;
  join(joined_, frames, -1, second, first_->conditioningWidth());
  first_->processConditioned(firstOutput_, recurrentInput, joined_);
  second_->processConditioned(secondOutput_, firstOutput_, joined_);
  outputLayer_->process(output, secondOutput_);
}

std::unique_ptr<GraphNode> makeStackedDecoderNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t>) {
  std::uint32_t parameters[4];
  if (!readDecoderParameters(words, length, parameters)) return nullptr;
  return std::make_unique<StackedDecoderNode>(context, parameters);
}

}  // namespace morvanta
