#pragma once

#include "engine/ops/FrameDecoderNode.h"

namespace morvanta {

class LayerNode;

// Two recurrent layers in a row, both conditioned per frame on [the whole
// feature frame ; P4 values of the second input]. Children: first
// RecurrentLayer, second RecurrentLayer (its main width is the first's
// output width, its conditioning width the first's), output layer.
class StackedDecoderNode : public FrameDecoderNode {
 public:
  using FrameDecoderNode::FrameDecoderNode;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& frames, TensorList& recurrentInput, TensorList& second) override;
  int requiredConditioningWidth(int frameWidth) const override;
  int conditioningWidth() const override;

 private:
  RecurrentLayer* first_ = nullptr;
  RecurrentLayer* second_ = nullptr;
  LayerNode* outputLayer_ = nullptr;
  TensorList joined_;
  TensorList firstOutput_;
  TensorList secondOutput_;
};

std::unique_ptr<GraphNode> makeStackedDecoderNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);

}  // namespace morvanta
