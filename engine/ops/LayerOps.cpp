#include "engine/ops/LayerOps.h"

#include "engine/modules/CategoricalPredictorModule.h"
#include "engine/modules/CategoryEncoderNode.h"
#include "engine/modules/DelayedSkipLayer.h"
#include "engine/modules/DenseIndexSampler.h"
#include "engine/modules/DepthwiseFrameConvNode.h"
#include "engine/modules/EmbeddingListModule.h"
#include "engine/modules/FilterBankAnalysisNode.h"
#include "engine/modules/FilterBankSynthesisNode.h"
#include "engine/modules/GatedResidualDecoder.h"
#include "engine/modules/GatedStage.h"
#include "engine/modules/GatedStageStack.h"
#include "engine/modules/GaussianSampler.h"
#include "engine/modules/GruCellDecoder.h"
#include "engine/modules/GruNodeDecoder.h"
#include "engine/modules/GruPairModule.h"
#include "engine/modules/GruStackDecoder.h"
#include "engine/modules/GruStackModule.h"
#include "engine/modules/HistoryStepLayer.h"
#include "engine/modules/LinearMapNode.h"
#include "engine/modules/MinMaxNormalizer.h"
#include "engine/modules/MixtureSampler.h"
#include "engine/modules/ModelNetworkModule.h"
#include "engine/modules/ModelRootModule.h"
#include "engine/modules/MultiHeadCategoricalSampler.h"
#include "engine/modules/MultiScaleLayer.h"
#include "engine/modules/NetworkInputModule.h"
#include "engine/modules/NormalizerRefNode.h"
#include "engine/modules/PresenceMarkerNode.h"
#include "engine/modules/ProjectionStepLayer.h"
#include "engine/modules/RecursiveFilterNode.h"
#include "engine/modules/SequentialWrapper.h"
#include "engine/modules/ShapeFunctionNodes.h"
#include "engine/modules/StandardNormalizer.h"
#include "engine/modules/StepEmbeddingModule.h"
#include "engine/modules/StftNode.h"
#include "engine/modules/StringIndexNode.h"
#include "engine/modules/StringVectorNode.h"
#include "engine/modules/TokenTableGroup.h"
#include "engine/modules/TokenTableNode.h"
#include "engine/ops/CoreNodeFactories.h"
#include "engine/ops/LeakyRecurrentNode.h"
#include "engine/ops/NodeKeys.h"
#include "engine/ops/NodeRegistry.h"

namespace morvanta {

void registerLayerOps(NodeRegistry& registry) {
  const auto add = [&registry](std::string_view key, ContextNodeFactory make) {
    registerNodeFactory(registry, key, contextFactory(registry, make));
  };
  add(keys::kMinMaxNormalizer, makeMinMaxNormalizer);
  add(keys::kStandardNormalizer, makeStandardNormalizer);
  add(keys::kLinearMapNode, makeLinearMapNode);
  add(keys::kCosineShapeNode, makeCosineShapeNode);
  add(keys::kLinearPairShapeNode, makeLinearPairShapeNode);
  add(keys::kPresenceMarkerNode, makePresenceMarkerNode);
  add(keys::kTokenTableNodeA, makeTokenTableNodeA);
  add(keys::kTokenTableNodeB, makeTokenTableNodeB);
  add(keys::kTokenTableNodeC, makeTokenTableNodeC);
  add(keys::kStringIndexNode, makeStringIndexNode);
  add(keys::kCategoryEncoderNode, makeCategoryEncoderNode);
  add(keys::kStringVectorNode, makeStringVectorNode);
  add(keys::kStringVectorNodeGrouped, makeGroupedStringVectorNode);
  add(keys::kDenseIndexSampler, makeDenseIndexSampler);
  add(keys::kMultiHeadCategoricalSampler, makeMultiHeadCategoricalSampler);
  add(keys::kGaussianSampler, makeGaussianSampler);
  add(keys::kGaussianSamplerFloor, makeGaussianSamplerWithFloor);
  add(keys::kMixtureSampler, makeMixtureSampler);
  add(keys::kDelayedSkipLayer, makeDelayedSkipLayer);
  add(keys::kSequentialWrapper, makeSequentialWrapper);
  add(keys::kMultiScaleLayer, makeMultiScaleLayer);
  add(keys::kGatedStage12, makeGatedStage12);
  add(keys::kGatedStage16, makeGatedStage16);
  add(keys::kGatedStage20, makeGatedStage20);
  add(keys::kGatedStageStack, makeGatedStageStack);
  add(keys::kGruPairModule, makeGruPairModule);
  add(keys::kGruStackModule, makeGruStackModule);
  add(keys::kNormalizerRefNode, makeNormalizerRefNode);
  add(keys::kCategoricalPredictorModule, makeCategoricalPredictorModule);
  add(keys::kDepthwiseFrameConvNode, makeDepthwiseFrameConvNode);
  add(keys::kProjectionStepLayer, makeProjectionStepLayer);
  add(keys::kHistoryStepLayer, makeHistoryStepLayer);
  add(keys::kStepEmbeddingModule, makeStepEmbeddingModule);
  add(keys::kGruStackDecoder, makeGruStackDecoder);
  add(keys::kGatedResidualDecoder, makeGatedResidualDecoder);
  add(keys::kEmbeddingListModule, makeEmbeddingListModule);
  add(keys::kGruCellDecoder, makeGruCellDecoder);
  add(keys::kGruNodeDecoder, makeGruNodeDecoder);
  add(keys::kTokenTableGroup, makeTokenTableGroup);
  add(keys::kFilterBankAnalysisNode, makeFilterBankAnalysisNode);
  add(keys::kFilterBankSynthesisNode, makeFilterBankSynthesisNode);
  add(keys::kRecursiveFilterNode, makeRecursiveFilterNode);
  add(keys::kNetworkInputModule, makeNetworkInputModule);
  add(keys::kModelNetworkModule, makeModelNetworkModule);
  add(keys::kModelRootModuleA, makeModelRootModule);
  add(keys::kModelRootModuleB, makeModelRootModule);
  add(keys::kLeakyRecurrentNode, makeLeakyRecurrentNode);
  registerExtraNodeFactory(registry);
}

void registerExtraNodeFactory(NodeRegistry& registry) {
  registerNodeFactory(registry, keys::kStftNode, contextFactory(registry, makeStftNode));
}

void registerModuleNodeTypes(NodeRegistry& registry) {
  registerLayerOps(registry);
  registerCoreNodeFactories(registry);
}

}  // namespace morvanta
