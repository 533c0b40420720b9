#pragma once

// The factories of the operator node types that registerBuiltinOps
// registers. Each reads the parameter block in the layout its node class
// documents, releases the blob, and answers a node without children or null.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class ComputeBackend;

#define MORVANTA_OPERATOR_FACTORY(name)                                                            \
  std::unique_ptr<GraphNode> name(ComputeBackend* context, const std::uint32_t* words, int length, \
                                  std::vector<std::uint8_t> blob)

MORVANTA_OPERATOR_FACTORY(makeTrackingDecoderNode);
MORVANTA_OPERATOR_FACTORY(makeTensorPairNode);
MORVANTA_OPERATOR_FACTORY(makeSpectralPitchTrackerNode);
MORVANTA_OPERATOR_FACTORY(makeSpectralEncoderNode);
MORVANTA_OPERATOR_FACTORY(makeBinGridNode);
MORVANTA_OPERATOR_FACTORY(makeBranchSumNode);
MORVANTA_OPERATOR_FACTORY(makePositionalEncodingNode);
MORVANTA_OPERATOR_FACTORY(makeOutputSpecNode);
MORVANTA_OPERATOR_FACTORY(makeHeadPairNode);
MORVANTA_OPERATOR_FACTORY(makeResidualHeadsNode);
MORVANTA_OPERATOR_FACTORY(makeSoftmaxNode);
MORVANTA_OPERATOR_FACTORY(makePeakReferenceNode);
MORVANTA_OPERATOR_FACTORY(makePhaseFeatureNode);
MORVANTA_OPERATOR_FACTORY(makeGaussianNoiseNode);
MORVANTA_OPERATOR_FACTORY(makeLayerWrapperNode);

#undef MORVANTA_OPERATOR_FACTORY

}  // namespace morvanta
