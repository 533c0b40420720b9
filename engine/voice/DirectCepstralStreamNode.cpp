#include "engine/voice/DirectCepstralStreamNode.h"

namespace morvanta {

DirectCepstralStreamNode::DirectCepstralStreamNode(ComputeBackend* context, int framesPerWindow)
    : StreamNode(context, framesPerWindow) {}

std::unique_ptr<GraphNode> DirectCepstralStreamNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<DirectCepstralStreamNode>(cloneContext(targetStore), framesPerWindow());
  copyConfigurationTo(*copy);
  return finishClone(std::move(copy), targetStore);
}

std::unique_ptr<SpectralSynthKernel> DirectCepstralStreamNode::startKernel(std::shared_ptr<BufferPool> fftPool,
                                                                           int fftLength) {
  return std::make_unique<DirectCepstralSynthKernel>(std::move(fftPool), fftLength);
}

}  // namespace morvanta
