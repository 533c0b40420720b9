#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

class ConvNode;
class GatedStage;

// A stack of gated stages with residual connections whose skip outputs are
// summed. Stage i: its input layer maps the stack input (stage 0) or the
// previous stage's residual output; the GatedStage gates it (with the
// conditioning frames when the stack is conditioned); its output layer turns
// the gated frames into skip frames, queued; and each gated frame gets the
// oldest queued input-layer frame added (the residual output). An output
// frame is released once every stage (and the conditioning, if any) has a
// frame queued for it: it starts as the conditioning frame, or zero, and
// receives the oldest skip frame of every stage in stage order.
//
// Children: a node list of exact GatedStages; a node list of exact ConvNodes
// (the input layers) and one of exact ConvNodes (the output layers), one per
// stage; an exact ConvNode for the conditioning when the conditioning width
// is 1 or more (latency 0 or less). Widths must chain: the input layers give
// each stage's input width, which must equal its output width (the residual
// add), and the output layers and the conditioning layer give the stack's
// output width.
class GatedStageStack : public LayerNode {
 public:
  GatedStageStack(ComputeBackend* context, int inputWidth, int outputWidth, int conditioningWidth);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;
  void processConditioned(TensorList& output, TensorList& input, TensorList& conditioning);
  int latency() const override;
  int acceptedWidth() const override { return inputWidth_; }
  int producedWidth(int) const override { return outputWidth_; }

  std::size_t stageCount() const { return stages_.size(); }

 private:
  void run(TensorList& output, TensorList& input, TensorList* conditioning);

  int inputWidth_;
  int outputWidth_;
  int conditioningWidth_;
  std::vector<GatedStage*> stages_;
  std::vector<ConvNode*> inputLayers_;
  std::vector<ConvNode*> outputLayers_;
  ConvNode* conditioning_ = nullptr;
  struct StageState {
    TensorList stageInput, gated, skipFrames;
    FrameQueue residuals, skips;
  };
  std::vector<StageState> state_;
  TensorList conditioningFrames_;
  FrameQueue conditioningQueue_;
  OutputPool pool_;
  bool bound_ = false;
};

// Exactly 12 bytes: input, output and conditioning width (input and output
// width 1 or more, all within the width cap).
std::unique_ptr<GraphNode> makeGatedStageStack(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);

}  // namespace morvanta
