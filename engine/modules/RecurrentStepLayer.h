#pragma once

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// A layer that maps each frame through step(), which may keep state between
// frames. process() gives one output of outputWidth() values per input
// frame, in order; latency 0, ratio 1/1. Decoders also call step() directly.
class RecurrentStepLayer : public LayerNode {
 public:
  explicit RecurrentStepLayer(ComputeBackend* context);

  void process(TensorList& output, TensorList& input) override;

  // output (outputWidth() values) from one input frame (frameWidth() values).
  virtual void step(VectorTensor& output, const VectorTensor& input) = 0;
  virtual int frameWidth() const = 0;
  virtual int outputWidth() const = 0;
  int acceptedWidth() const override { return frameWidth(); }
  int producedWidth(int) const override { return outputWidth(); }

 private:
  OutputPool pool_;
};

}  // namespace morvanta
