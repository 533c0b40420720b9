#pragma once

#include "engine/voice/StreamNode.h"

namespace morvanta {

// A stream node whose one child layer turns the features into a complex
// cepstrum per frame (CepstralSynthKernel).
class CepstralStreamNode final : public StreamNode {
 public:
  CepstralStreamNode(ComputeBackend* context, int framesPerWindow);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // Exactly one LayerNode child with a stride of 1/1.
  bool bindChildren() override { return bindSingleLayerChild(); }

 protected:
  std::unique_ptr<SpectralSynthKernel> startKernel(std::shared_ptr<BufferPool> fftPool, int fftLength) override;
};

}  // namespace morvanta
