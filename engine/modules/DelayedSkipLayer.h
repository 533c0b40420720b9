#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/LayerNode.h"

namespace morvanta {

class LinearNode;
class SequentialNode;

// A residual layer whose skip path is delayed to match its main path:
// output frame t = main(x)_t + P x_t. Every input frame's skip projection is
// queued; the main path runs on the block, and each frame it releases takes
// the oldest queued projection, so frames the main path withholds keep
// theirs queued across calls. Children: a SequentialNode (main path, one
// frame out per frame in: stride ratio 1/1) and a LinearNode (the skip
// projection, of the main path's output width when that is known).
class DelayedSkipLayer : public LayerNode {
 public:
  explicit DelayedSkipLayer(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;
  int latency() const override;
  // The skip projection's input; the main path must take it and end as wide
  // as the projection.
  int acceptedWidth() const override;
  int producedWidth(int width) const override;
  bool processesInPlace() const override { return true; }

  std::size_t queuedSkipFrames() const { return skips_.size(); }

 private:
  SequentialNode* main_ = nullptr;
  LinearNode* skip_ = nullptr;
  FrameQueue skips_;
  TensorList mainOutput_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeDelayedSkipLayer(ComputeBackend* context, const std::uint32_t* words, int length,
                                                std::vector<std::uint8_t> blob);

}  // namespace morvanta
