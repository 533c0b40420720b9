#include "engine/modules/ScaleShiftNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

ScaleShiftNode::ScaleShiftNode(ComputeBackend* context) : LayerNode(context) {}

std::unique_ptr<GraphNode> ScaleShiftNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<ScaleShiftNode>(cloneContext(targetStore)), targetStore);
}

bool ScaleShiftNode::bindChildren() {
  scale_ = shift_ = nullptr;
  if (children.size() != 2) return false;
  VectorTensor* scale = vectorParam(child(0));
  VectorTensor* shift = vectorParam(child(1));
  if (scale == nullptr || shift == nullptr || scale->size() != shift->size()) return false;
  scale_ = scale;
  shift_ = shift;
  return true;
}

int ScaleShiftNode::width() const { return scale_ != nullptr ? scale_->size() : 0; }

void ScaleShiftNode::applyOne(VectorTensor& output, const VectorTensor& input) const {
  ENGINE_CHECK(scale_ != nullptr, "scale-shift layer used before a successful bind");
  ENGINE_CHECK(input.size() == scale_->size() && output.size() == scale_->size(),
               "frame width does not fit the scale-shift layer");
  scale_->combine2(output, input);
  shift_->combineInto(output);
}

void ScaleShiftNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(scale_ != nullptr, "scale-shift layer used before a successful bind");
  pool_.fit(output, input.size(), scale_->size(), context());
  for (std::size_t i = 0; i < input.size(); ++i) applyOne(output[i], input[i]);
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeScaleShiftNode(ComputeBackend* context, const std::uint32_t*, int,
                                              std::vector<std::uint8_t>) {
  return std::make_unique<ScaleShiftNode>(context);
}

}  // namespace morvanta
