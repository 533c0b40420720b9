/*
 * Fills a registry with the operator node factories by pairing each key with a make function. A
 * local helper first passes the function through contextFactory, which supplies the compute
 * context, and then registers the result under the key. Making and checking a node happens later,
 * when a registered factory is called. A new operator needs a key, a make function of the common
 * signature and a line in this list.
 */
#include "engine/ops/BuiltinOps.h"

#include "engine/ops/CategoricalSamplerNode.h"
#include "engine/ops/FrameSynthesizerNode.h"
#include "engine/ops/PrenetDecoderNode.h"
#include "engine/ops/SamplerContextNode.h"
#include "engine/ops/StackedDecoderNode.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/ops/NodeKeys.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/ops/OperatorFactories.h"

namespace morvanta {

void registerBuiltinOps(NodeRegistry& registry) {
  // The helper holds the registry by reference, so it must not outlive this call. What gets
  // registered is the result of contextFactory, not the helper.
  const auto add = [&registry](std::string_view key, ContextNodeFactory make) {
    registerNodeFactory(registry, key, contextFactory(registry, make));
  };
  // One line per slot, in registration order.
  add(keys::kTrackingDecoderNode, makeTrackingDecoderNode);            // 1
  add(keys::kTensorPairNode, makeTensorPairNode);                      // 2
  add(keys::kSpectralPitchTrackerNode, makeSpectralPitchTrackerNode);  // 3
  add(keys::kSpectralEncoderNode, makeSpectralEncoderNode);            // 4
  // The make functions share one signature, which is why makeBinGridNode takes a blob parameter
  // that it ignores.
  add(keys::kBinGridNode, makeBinGridNode);                            // 5
  // A make function refuses bad parameters by returning null: makeBranchSumNode does so for a
  // block that is not 8 bytes or holds a value below 1.
  add(keys::kBranchSumNode, makeBranchSumNode);                        // 6
  add(keys::kPositionalEncodingNode, makePositionalEncodingNode);      // 7
  add(keys::kOutputSpecNode, makeOutputSpecNode);                      // 8
  add(keys::kHeadPairNode, makeHeadPairNode);                          // 9
  add(keys::kResidualHeadsNode, makeResidualHeadsNode);                // 10
  add(keys::kSoftmaxNode, makeSoftmaxNode);                            // 11
  add(keys::kPeakReferenceNode, makePeakReferenceNode);                // 12
  add(keys::kPhaseFeatureNode, makePhaseFeatureNode);                  // 13
  // This make function is declared in its node's own header, hence the include above.
  add(keys::kCategoricalSamplerNode, makeCategoricalSamplerNode);  // 14
  add(keys::kSamplerContextNode, makeSamplerContextNode);          // 15
  add(keys::kPrenetDecoderNode, makePrenetDecoderNode);            // 16
  add(keys::kStackedDecoderNode, makeStackedDecoderNode);          // 17
  add(keys::kFrameSynthesizerNode, makeFrameSynthesizerNode);      // 18
  add(keys::kGaussianNoiseNode, makeGaussianNoiseNode);  // 19
  add(keys::kLayerWrapperNode, makeLayerWrapperNode);    // 20
  add(keys::kVoiceModelNode, makeVoiceModelNode);        // 21
}

}  // namespace morvanta
