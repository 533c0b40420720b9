#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/LayerNode.h"

namespace morvanta {

class ConvNode;
class ElementwiseNode;
class SequentialNode;
class TransposedConvNode;

// A down-sampling, bottleneck and up-sampling layer with skip connections:
// the stem processes the input; each stage's strided ConvNode lowers the
// frame rate, the element-wise activation is applied to its frames and they
// are queued; the bottleneck processes the last stage's frames; then, from
// the last stage to the first, the stage's queued frames are added into the
// current frames (oldest first; frames still waiting for a partner stay
// queued) and its TransposedConvNode raises the rate again; the head gives
// the output.
//
// Children: stem, bottleneck and head (SequentialNodes), a node list of
// exact ConvNodes (down path), a node list of TransposedConvNodes (up path,
// one per down stage, each taking the width its down stage gives and giving
// the width that stage took) and the ElementwiseNode. The width word is kept.
//
// Latency, in input frames of the first stage: the down latencies scaled by
// the product of the strides before them, the bottleneck's by all the down
// strides, then the up latencies with the scale divided by each up stride.
class MultiScaleLayer : public LayerNode {
 public:
  MultiScaleLayer(ComputeBackend* context, std::int32_t width);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;
  int latency() const override;
  int producedWidth(int width) const override;

  std::int32_t width() const { return width_; }
  std::size_t stageCount() const { return down_.size(); }

 private:
  std::int32_t width_;
  SequentialNode* stem_ = nullptr;
  SequentialNode* bottleneck_ = nullptr;
  SequentialNode* head_ = nullptr;
  ElementwiseNode* activation_ = nullptr;
  std::vector<ConvNode*> down_;
  std::vector<TransposedConvNode*> up_;
  std::vector<FrameQueue> skips_;
  std::vector<TensorList> downFrames_;
  std::vector<TensorList> upFrames_;
  TensorList stemFrames_, bottleneckFrames_;
};

// Exactly 4 bytes: the width word.
std::unique_ptr<GraphNode> makeMultiScaleLayer(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);

}  // namespace morvanta
