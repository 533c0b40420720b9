#include "engine/voice/ConcatConditionedNode.h"

#include <algorithm>

#include "engine/tensor/ComputeBackend.h"
#include "engine/voice/TensorData.h"

namespace morvanta {

ConcatConditionedNode::ConcatConditionedNode(ComputeBackend* context) : ConditionedLayerNode(context) {}

std::unique_ptr<GraphNode> ConcatConditionedNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<ConcatConditionedNode>(cloneContext(targetStore)), targetStore);
}

void ConcatConditionedNode::reset() {
  resetChildren();
  clearTensorList(joined_);
}

bool ConcatConditionedNode::bindChildren() {
  layer_ = childCount() == 1 ? dynamic_cast<LayerNode*>(child(0)) : nullptr;
  return layer_ != nullptr;
}

void ConcatConditionedNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(layer_ != nullptr, "ConcatConditionedNode used unbound");
  layer_->process(output, input);
}

void ConcatConditionedNode::processConditioned(TensorList& output, TensorList& main, TensorList& conditioning) {
  ENGINE_CHECK(layer_ != nullptr, "ConcatConditionedNode used unbound");
  const std::size_t frames = std::min(main.size(), conditioning.size());
  truncateTensorList(joined_, frames);
  joined_.tensors.reserve(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const int a = main[i].size();
    const int b = conditioning[i].size();
    if (i == joined_.size()) joined_.tensors.push_back(nullptr);
    std::unique_ptr<VectorTensor>& slot = joined_.tensors[i];
    if (!slot || slot->size() != a + b) slot = context()->createVector(a + b, false);
    float* out = tensorValues(*slot);
    std::copy_n(tensorValues(main[i]), a, out);
    std::copy_n(tensorValues(conditioning[i]), b, out + a);
  }
  joined_.endOfStream = main.endOfStream;
  layer_->process(output, joined_);
}

int ConcatConditionedNode::latency() const { return layer_ != nullptr ? layer_->latency() : 0; }
int ConcatConditionedNode::strideNumerator() const { return layer_ != nullptr ? layer_->strideNumerator() : 1; }
int ConcatConditionedNode::strideDenominator() const { return layer_ != nullptr ? layer_->strideDenominator() : 1; }

int ConcatConditionedNode::producedWidth(int width) const {
  return layer_ != nullptr ? layer_->widthAfter(width) : kAnyWidth;
}

int ConcatConditionedNode::conditionedWidth(int mainWidth, int conditioningWidth) const {
  if (layer_ == nullptr) return kAnyWidth;
  if (mainWidth < kAnyWidth || conditioningWidth < kAnyWidth) return kRefusedWidth;
  const bool known = mainWidth >= 0 && conditioningWidth >= 0;
  return layer_->widthAfter(known ? mainWidth + conditioningWidth : kAnyWidth);
}

std::unique_ptr<GraphNode> makeConcatConditionedNode(ComputeBackend* context, const std::uint32_t*, int length,
                                                     std::vector<std::uint8_t>) {
  if (length != 0) return nullptr;
  return std::make_unique<ConcatConditionedNode>(context);
}

}  // namespace morvanta
