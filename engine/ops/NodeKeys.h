#pragma once

// The key of every node type a model file may name: the registrations and
// the model writer both take them from here, so the two always agree. A key
// is its type's readable name (a NodeTypeKey zero-pads it to 96 bytes);
// types with several factory forms carry the form after a slash.

#include <string_view>

namespace morvanta::keys {

// registerCoreNodeFactories
inline constexpr std::string_view kGraphNode = "GraphNode";
inline constexpr std::string_view kGroupNode = "GroupNode";
inline constexpr std::string_view kEmptyNode = "EmptyNode";
inline constexpr std::string_view kLayerNode = "LayerNode";
inline constexpr std::string_view kSequentialNode = "SequentialNode";
inline constexpr std::string_view kLinearNode = "LinearNode";
inline constexpr std::string_view kConvNodeMatrix = "ConvNode/Matrix";
inline constexpr std::string_view kConvNodePerChannel = "ConvNode/PerChannel";
inline constexpr std::string_view kTransposedConvNode = "TransposedConvNode";
inline constexpr std::string_view kGruNode = "GruNode";
inline constexpr std::string_view kEmbeddingNode = "EmbeddingNode";
inline constexpr std::string_view kScaleShiftNode = "ScaleShiftNode";
inline constexpr std::string_view kBidirectionalGruNode = "BidirectionalGruNode";
inline constexpr std::string_view kLayerNormNode = "LayerNormNode";
inline constexpr std::string_view kBlockNormNode = "BlockNormNode";
inline constexpr std::string_view kReluNode = "ReluNode";
inline constexpr std::string_view kTanhNode = "TanhNode";
inline constexpr std::string_view kSigmoidNode = "SigmoidNode";
inline constexpr std::string_view kLeakyReluNode = "LeakyReluNode";
inline constexpr std::string_view kEluNode = "EluNode";
inline constexpr std::string_view kIdentityNode = "IdentityNode";
inline constexpr std::string_view kAdaptiveLogSoftmaxNode = "AdaptiveLogSoftmaxNode";
inline constexpr std::string_view kSiluNode = "SiluNode";
inline constexpr std::string_view kGeluNode = "GeluNode";
inline constexpr std::string_view kGluNode = "GluNode";
inline constexpr std::string_view kLogSoftmaxNode = "LogSoftmaxNode";
inline constexpr std::string_view kVectorParamNode = "VectorParamNode";
inline constexpr std::string_view kMatrixParamNode = "MatrixParamNode";
inline constexpr std::string_view kMatrixRecord = "MatrixParamNode/Record";
inline constexpr std::string_view kOwnedMatrixNode = "OwnedMatrixNode";
inline constexpr std::string_view kBlockSparseRecord = "TensorRecord/BlockSparse";
inline constexpr std::string_view kQuantizedDenseRecord = "TensorRecord/QuantizedDense";
inline constexpr std::string_view kQuantizedBlockSparseRecord = "TensorRecord/QuantizedBlockSparse";

// registerLayerOps and registerExtraNodeFactory
inline constexpr std::string_view kMinMaxNormalizer = "MinMaxNormalizer";
inline constexpr std::string_view kStandardNormalizer = "StandardNormalizer";
inline constexpr std::string_view kLinearMapNode = "LinearMapNode";
inline constexpr std::string_view kCosineShapeNode = "CosineShapeNode";
inline constexpr std::string_view kLinearPairShapeNode = "LinearPairShapeNode";
inline constexpr std::string_view kPresenceMarkerNode = "PresenceMarkerNode";
inline constexpr std::string_view kTokenTableNodeA = "TokenTableNode/A";
inline constexpr std::string_view kTokenTableNodeB = "TokenTableNode/B";
inline constexpr std::string_view kTokenTableNodeC = "TokenTableNode/C";
inline constexpr std::string_view kStringIndexNode = "StringIndexNode";
inline constexpr std::string_view kCategoryEncoderNode = "CategoryEncoderNode";
inline constexpr std::string_view kStringVectorNode = "StringVectorNode";
inline constexpr std::string_view kStringVectorNodeGrouped = "StringVectorNode/Grouped";
inline constexpr std::string_view kDenseIndexSampler = "DenseIndexSampler";
inline constexpr std::string_view kMultiHeadCategoricalSampler = "MultiHeadCategoricalSampler";
inline constexpr std::string_view kGaussianSampler = "GaussianSampler";
inline constexpr std::string_view kGaussianSamplerFloor = "GaussianSampler/4";
inline constexpr std::string_view kMixtureSampler = "MixtureSampler";
inline constexpr std::string_view kDelayedSkipLayer = "DelayedSkipLayer";
inline constexpr std::string_view kSequentialWrapper = "SequentialWrapper";
inline constexpr std::string_view kMultiScaleLayer = "MultiScaleLayer";
inline constexpr std::string_view kGatedStage12 = "GatedStage/12";
inline constexpr std::string_view kGatedStage16 = "GatedStage/16";
inline constexpr std::string_view kGatedStage20 = "GatedStage/20";
inline constexpr std::string_view kGatedStageStack = "GatedStageStack";
inline constexpr std::string_view kGruPairModule = "GruPairModule";
inline constexpr std::string_view kGruStackModule = "GruStackModule";
inline constexpr std::string_view kNormalizerRefNode = "NormalizerRefNode";
inline constexpr std::string_view kCategoricalPredictorModule = "CategoricalPredictorModule";
inline constexpr std::string_view kDepthwiseFrameConvNode = "DepthwiseFrameConvNode";
inline constexpr std::string_view kProjectionStepLayer = "ProjectionStepLayer";
inline constexpr std::string_view kHistoryStepLayer = "HistoryStepLayer";
inline constexpr std::string_view kStepEmbeddingModule = "StepEmbeddingModule";
inline constexpr std::string_view kGruStackDecoder = "GruStackDecoder";
inline constexpr std::string_view kGatedResidualDecoder = "GatedResidualDecoder";
inline constexpr std::string_view kEmbeddingListModule = "EmbeddingListModule";
inline constexpr std::string_view kGruCellDecoder = "GruCellDecoder";
inline constexpr std::string_view kGruNodeDecoder = "GruNodeDecoder";
inline constexpr std::string_view kTokenTableGroup = "TokenTableGroup";
inline constexpr std::string_view kFilterBankAnalysisNode = "FilterBankAnalysisNode";
inline constexpr std::string_view kFilterBankSynthesisNode = "FilterBankSynthesisNode";
inline constexpr std::string_view kRecursiveFilterNode = "RecursiveFilterNode";
inline constexpr std::string_view kNetworkInputModule = "NetworkInputModule";
inline constexpr std::string_view kModelNetworkModule = "ModelNetworkModule";
inline constexpr std::string_view kModelRootModuleA = "ModelRootModule/A";
inline constexpr std::string_view kModelRootModuleB = "ModelRootModule/B";
inline constexpr std::string_view kStftNode = "StftNode";
inline constexpr std::string_view kLeakyRecurrentNode = "LeakyRecurrentNode";

// registerBuiltinOps (the operator node types)
inline constexpr std::string_view kTrackingDecoderNode = "TrackingDecoderNode";
inline constexpr std::string_view kTensorPairNode = "TensorPairNode";
inline constexpr std::string_view kSpectralPitchTrackerNode = "SpectralPitchTrackerNode";
inline constexpr std::string_view kSpectralEncoderNode = "SpectralEncoderNode";
inline constexpr std::string_view kBinGridNode = "BinGridNode";
inline constexpr std::string_view kBranchSumNode = "BranchSumNode";
inline constexpr std::string_view kPositionalEncodingNode = "PositionalEncodingNode";
inline constexpr std::string_view kOutputSpecNode = "OutputSpecNode";
inline constexpr std::string_view kHeadPairNode = "HeadPairNode";
inline constexpr std::string_view kResidualHeadsNode = "ResidualHeadsNode";
inline constexpr std::string_view kSoftmaxNode = "SoftmaxNode";
inline constexpr std::string_view kPeakReferenceNode = "PeakReferenceNode";
inline constexpr std::string_view kPhaseFeatureNode = "PhaseFeatureNode";
inline constexpr std::string_view kGaussianNoiseNode = "GaussianNoiseNode";
inline constexpr std::string_view kLayerWrapperNode = "LayerWrapperNode";
inline constexpr std::string_view kCategoricalSamplerNode = "CategoricalSamplerNode";
inline constexpr std::string_view kSamplerContextNode = "SamplerContextNode";
inline constexpr std::string_view kPrenetDecoderNode = "PrenetDecoderNode";
inline constexpr std::string_view kStackedDecoderNode = "StackedDecoderNode";
inline constexpr std::string_view kFrameSynthesizerNode = "FrameSynthesizerNode";
inline constexpr std::string_view kVoiceModelNode = "VoiceModelNode";

// registerSynthesisNodeFactories (engine/voice/Registration.cpp)
inline constexpr std::string_view kCepstralStreamNode = "CepstralStreamNode";
inline constexpr std::string_view kLogPolarStreamNode = "LogPolarStreamNode";
inline constexpr std::string_view kDirectCepstralStreamNode = "DirectCepstralStreamNode";
inline constexpr std::string_view kPoleZeroFilterNode = "PoleZeroFilterNode";
inline constexpr std::string_view kFirFilterNode = "FirFilterNode";
inline constexpr std::string_view kAnalysisFrontNode = "AnalysisFrontNode";
inline constexpr std::string_view kConcatConditionedNode = "ConcatConditionedNode";
inline constexpr std::string_view kAuxiliaryNode = "AuxiliaryNode";
inline constexpr std::string_view kVoiceEngineTailNode = "VoiceEngineTailNode";
inline constexpr std::string_view kBandMergeNode = "BandMergeNode";
inline constexpr std::string_view kVoiceEngineNode = "VoiceEngineNode";
inline constexpr std::string_view kEmbeddedEngineNode = "EmbeddedEngineNode";
inline constexpr std::string_view kGlottalParamsNode = "GlottalParamsNode";

}  // namespace morvanta::keys
