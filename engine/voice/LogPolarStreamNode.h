#pragma once

#include "engine/voice/StreamNode.h"

namespace morvanta {

// A stream node whose one child layer gives log-magnitudes and phases per
// frame (LogPolarSynthKernel). Its model was made for one hop, the only hop
// it accepts.
class LogPolarStreamNode final : public StreamNode {
 public:
  LogPolarStreamNode(ComputeBackend* context, int framesPerWindow, int expectedHop);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // Exactly one LayerNode child with a stride of 1/1.
  bool bindChildren() override { return bindSingleLayerChild(); }
  bool acceptsHop(int hop) const override { return hop == expectedHop_ && StreamNode::acceptsHop(hop); }

  int expectedHop() const { return expectedHop_; }

 protected:
  std::unique_ptr<SpectralSynthKernel> startKernel(std::shared_ptr<BufferPool> fftPool, int fftLength) override;

 private:
  int expectedHop_;
};

}  // namespace morvanta
