#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// A per-channel FIR over K consecutive frames, then a per-channel scale and
// bias: y = (sum over i of tap_i * frame_i) * scale + bias. The stream's
// edges are replicated, (K - 1) / 2 copies of the first frame in front and
// K / 2 copies of the last at the end, so F frames give exactly F outputs;
// latency() is the K / 2 frames held back until the end of the stream.
// Children: a GroupNode of K >= 1 vector parameter nodes (the taps), then
// the scale and the bias, all of one size.
class DepthwiseFrameConvNode : public LayerNode {
 public:
  explicit DepthwiseFrameConvNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;
  int latency() const override { return static_cast<int>(taps_.size()) / 2; }

  int tapCount() const { return static_cast<int>(taps_.size()); }
  int acceptedWidth() const override;
  int producedWidth(int) const override { return acceptedWidth(); }

 private:
  std::vector<VectorTensor*> taps_;
  VectorTensor* scale_ = nullptr;
  VectorTensor* bias_ = nullptr;
  FrameQueue queue_;
  std::unique_ptr<VectorTensor> accumulator_;
  OutputPool pool_;
  bool primed_ = true;
  bool ended_ = false;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeDepthwiseFrameConvNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                      std::vector<std::uint8_t> blob);

}  // namespace morvanta
