#pragma once

#include <cstdint>

namespace morvanta {

class AnalysisFrontNode;
class BandMergeNode;
class ConditionedLayerNode;
class LayerNode;
class StreamNode;
class VectorParamNode;
class VoiceEngineTailNode;

// What a VoiceEngine is built from: the host's children (not owned) and
// parameters, gathered by VoiceEngineNode's bind, which has checked every
// one of them. The engine's constructor only asserts.
struct VoiceEngineConfig {
  AnalysisFrontNode* analysisNode = nullptr;
  LayerNode* preLayer = nullptr;  // optional
  ConditionedLayerNode* conditionLayerA = nullptr;
  ConditionedLayerNode* conditionLayerB = nullptr;
  LayerNode* auxLayer = nullptr;
  VectorParamNode* harmonicTable = nullptr;
  BandMergeNode* bandMerge = nullptr;
  StreamNode* primaryStream = nullptr;
  StreamNode* secondaryStream = nullptr;
  StreamNode* extraStream = nullptr;  // present exactly with useExtraStream
  LayerNode* outputLayer = nullptr;
  LayerNode* inputLayer = nullptr;
  ConditionedLayerNode* conditionLayer = nullptr;
  LayerNode* mixLayer = nullptr;
  VoiceEngineTailNode* tailNode = nullptr;
  std::int32_t featureCount = 0;
  float logGainA = 0.0f;
  float logGainB = 0.0f;
  float sampleRateAsFloat = 0.0f;
  float extraValue = 0.0f;
  bool gateNoise = false;
  bool useExtraStream = false;
};

}  // namespace morvanta
