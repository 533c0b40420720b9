#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/voice/EngineHostNode.h"

namespace morvanta {

class VoiceEngine;

// The engine host that gathers its children into a VoiceEngine when it binds
// (each clone therefore builds an engine of its own).
//
// Children, in order (i = 2 with the pre-layer, else 1; e = 1 with the extra
// stream; B = i + 7 + e): 0 AnalysisFrontNode; 1 pre-layer (LayerNode,
// only with usePreLayer); i, i + 1 two ConditionedLayerNodes; i + 2 exactly a
// BandMergeNode; i + 3 the harmonic table (VectorParamNode); i + 4 the aux
// layer (LayerNode: element 0 > 0 = voiced, element 1 = shape key); i + 5,
// i + 6 the primary and secondary StreamNodes; i + 7 the extra StreamNode
// (only with useExtraStream); B, B + 1 the filter stage's output and input
// layers; B + 2 its ConditionedLayerNode; B + 3 its mix layer; last exactly a
// VoiceEngineTailNode.
//
// The bind checks everything a file can get wrong (types, counts, the band
// merge's outputs and width, the frame widths every layer is fed, the
// streams' hop and FFT length, the layers' strides and latency, the stage's
// sizes, the glottal table) and answers false rather than build an engine
// that could fail later.
class VoiceEngineNode : public EngineHostNode {
 public:
  struct Settings {
    std::int32_t frameSize = 0;
    float framePeriod = 0.0f;
    float sampleRateAsFloat = 0.0f;
    std::int32_t featureCount = 0;
    float logGainA = 0.0f;
    float logGainB = 0.0f;
    float extraValue = 0.0f;
    bool usePreLayer = false;
    bool reservedFlag = true;
    bool gateNoise = false;
    bool useExtraStream = true;
  };

  explicit VoiceEngineNode(ComputeBackend* context);
  ~VoiceEngineNode() override;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  // Empty output on a host without an engine (its bind failed).
  void process(const EngineBlockRecord& block) override;
  void setBlockCallback(EngineBlockCallback callback) override;
  void setSourceCallback(PulseCallback callback) override;
  void setMode(std::int32_t mode) override;
  std::int32_t getMode() const override;

  // Frames of delay: block k of a stream leaves in the call that brings
  // parameter frame k + delayFrames(). 0 without an engine.
  int delayFrames() const;

  const Settings& settings() const { return settings_; }
  Settings& settings() { return settings_; }
  // Null until a bind succeeds.
  VoiceEngine* engine() const { return engine_.get(); }

 private:
  EngineBlockCallback blockCallback_;
  Settings settings_;
  std::unique_ptr<VoiceEngine> engine_;
};

// Factory: exactly 18 bytes {featureCount i32 >= 1, logGainA f32, logGainB
// f32, usePreLayer u8, gateNoise u8, extraValue f32 (unaligned)}. Gains
// whose exponential is not finite, and a non-finite extraValue, are refused.
std::unique_ptr<GraphNode> makeVoiceEngineNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);

}  // namespace morvanta
