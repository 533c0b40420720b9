/*
 * Supplies the cepstral kernel for a stream node and copies the node; the streaming itself is
 * inherited.
 */
#include "engine/voice/CepstralStreamNode.h"

namespace morvanta {

CepstralStreamNode::CepstralStreamNode(ComputeBackend* context, int framesPerWindow)
    : StreamNode(context, framesPerWindow) {}

std::unique_ptr<GraphNode> CepstralStreamNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<CepstralStreamNode>(cloneContext(targetStore), framesPerWindow());
  // The constructor sets only the frames per window, so the remaining configuration is copied
  // before the new node is moved into finishClone.
  copyConfigurationTo(*copy);
  return finishClone(std::move(copy), targetStore);
}

std::unique_ptr<SpectralSynthKernel> CepstralStreamNode::startKernel(std::shared_ptr<BufferPool> fftPool,
                                                                     int fftLength) {
  return std::make_unique<CepstralSynthKernel>(std::move(fftPool), layerChild(), fftLength);
}

}  // namespace morvanta
