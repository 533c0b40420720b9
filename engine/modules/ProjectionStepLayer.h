#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/RecurrentStepLayer.h"

namespace morvanta {

class LinearNode;

// output_t = P1 x_t + P2 x_(t - L), L the history length; the history
// starts as L zero frames. Children: two LinearNodes, each from the frame
// width to the state width.
class ProjectionStepLayer : public RecurrentStepLayer {
 public:
  ProjectionStepLayer(ComputeBackend* context, int historyLength, int frameWidth, int stateWidth);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void step(VectorTensor& output, const VectorTensor& input) override;
  int frameWidth() const override { return frameWidth_; }
  int outputWidth() const override { return stateWidth_; }

 private:
  int historyLength_;
  int frameWidth_;
  int stateWidth_;
  LinearNode* current_ = nullptr;
  LinearNode* delayed_ = nullptr;
  FrameQueue history_;
};

// Exactly 12 bytes: history length, frame width, state width (a negative
// history, widths below 1 and sizes above the caps give null).
std::unique_ptr<GraphNode> makeProjectionStepLayer(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t> blob);

}  // namespace morvanta
