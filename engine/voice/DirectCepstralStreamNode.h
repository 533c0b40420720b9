#pragma once

#include "engine/voice/StreamNode.h"

namespace morvanta {

// A stream node without children: the feature tensors are the cepstra
// (DirectCepstralSynthKernel).
class DirectCepstralStreamNode final : public StreamNode {
 public:
  DirectCepstralStreamNode(ComputeBackend* context, int framesPerWindow);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override { return childCount() == 0; }

 protected:
  std::unique_ptr<SpectralSynthKernel> startKernel(std::shared_ptr<BufferPool> fftPool, int fftLength) override;
};

}  // namespace morvanta
