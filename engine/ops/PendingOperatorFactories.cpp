// Factories of operator types whose node classes are not built yet: they
// release the blob and refuse every block.

#include "engine/ops/OperatorFactories.h"

namespace morvanta {

#define MORVANTA_PENDING(name)                                                                             \
  std::unique_ptr<GraphNode> name(ComputeBackend*, const std::uint32_t*, int, std::vector<std::uint8_t>) { \
    return nullptr;                                                                                        \
  }

MORVANTA_PENDING(makeTrackingDecoderNode)
MORVANTA_PENDING(makeTensorPairNode)
MORVANTA_PENDING(makeSpectralPitchTrackerNode)
MORVANTA_PENDING(makeSpectralEncoderNode)
MORVANTA_PENDING(makeBinGridNode)
MORVANTA_PENDING(makeBranchSumNode)
MORVANTA_PENDING(makePositionalEncodingNode)
MORVANTA_PENDING(makeOutputSpecNode)
MORVANTA_PENDING(makeHeadPairNode)
MORVANTA_PENDING(makeResidualHeadsNode)
MORVANTA_PENDING(makeSoftmaxNode)
MORVANTA_PENDING(makePeakReferenceNode)
MORVANTA_PENDING(makePhaseFeatureNode)
MORVANTA_PENDING(makeGaussianNoiseNode)
MORVANTA_PENDING(makeLayerWrapperNode)

}  // namespace morvanta
