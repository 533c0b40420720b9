/*
 * Creates the log-polar synthesis kernel around the node's child layer and clones the node for
 * another parameter store.
 */
#include "engine/voice/LogPolarStreamNode.h"

namespace morvanta {

LogPolarStreamNode::LogPolarStreamNode(ComputeBackend* context, int framesPerWindow, int expectedHop)
    : StreamNode(context, framesPerWindow), expectedHop_(expectedHop) {}

std::unique_ptr<GraphNode> LogPolarStreamNode::clone(ParameterStore* targetStore) const {
  // The constructor is the only place that sets expectedHop_, so passing it here makes the copy
  // accept the same hop.
  auto copy = std::make_unique<LogPolarStreamNode>(cloneContext(targetStore), framesPerWindow(), expectedHop_);
  copyConfigurationTo(*copy);
  return finishClone(std::move(copy), targetStore);
}

std::unique_ptr<SpectralSynthKernel> LogPolarStreamNode::startKernel(std::shared_ptr<BufferPool> fftPool,
                                                                     int fftLength) {
  return std::make_unique<LogPolarSynthKernel>(std::move(fftPool), layerChild(), fftLength);
}

}  // namespace morvanta
