#pragma once

#include "engine/ops/FrameDecoderNode.h"

namespace morvanta {

class LayerNode;

// A pre-layer before a single recurrent layer. Per frame the recurrent
// layer is conditioned on [P3 values of the pre-layer output ; P4 values of
// the second input]. Children: pre-layer (LayerNode), RecurrentLayer whose
// conditioning width is P3 + P4, output layer (LayerNode).
class PrenetDecoderNode : public FrameDecoderNode {
 public:
  using FrameDecoderNode::FrameDecoderNode;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& frames, TensorList& recurrentInput, TensorList& second) override;
  int requiredConditioningWidth(int frameWidth) const override;
  int conditioningWidth() const override;

 private:
  LayerNode* preLayer_ = nullptr;
  RecurrentLayer* recurrent_ = nullptr;
  LayerNode* outputLayer_ = nullptr;
  TensorList preOutput_;
  TensorList joined_;
  TensorList recurrentOutput_;
};

std::unique_ptr<GraphNode> makePrenetDecoderNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t> blob);

}  // namespace morvanta
