#pragma once

#include "engine/modules/LayerNode.h"

namespace morvanta {

// A streaming layer with a second, per-frame conditioning input. It keeps its
// own state from frame to frame and may release fewer frames than it is
// given (a layer with latency holds some back until later calls or the end
// of the stream). process() without conditioning runs the step with none.
class RecurrentLayer : public LayerNode {
 public:
  using LayerNode::LayerNode;

  // output receives the released frames; input and conditioning are read
  // and left as they are. A conditioning list shorter than the input reads
  // as zeros for the frames it lacks.
  virtual void processConditioned(TensorList& output, TensorList& input, const TensorList& conditioning) = 0;

  // Widths of the main input frames, the conditioning frames and the output.
  virtual int mainWidth() const = 0;
  virtual int conditioningWidth() const = 0;
  virtual int outputWidth() const = 0;
  // Frames of other widths are cut or padded, so any width is taken.
  int producedWidth(int) const override { return outputWidth(); }

  void process(TensorList& output, TensorList& input) override { processConditioned(output, input, noConditioning_); }

 private:
  TensorList noConditioning_;
};

}  // namespace morvanta
