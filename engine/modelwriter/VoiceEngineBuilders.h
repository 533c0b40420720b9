#pragma once

// Builders of the voice engine's node types: the host, its analysis front,
// tail node, band merge and conditioned layers, in the layouts their
// factories read and with the children in the order their binds expect.

#include <cstdint>
#include <vector>

#include "engine/modelwriter/NodeBuilders.h"

namespace morvanta::build {

// {mode, sample rate, frame period, options}; an optional source-parameter
// child (an AuxiliaryNode such as glottal parameters).
NodeSpec analysisFront(std::int32_t mode, std::int32_t sampleRate, float framePeriod, std::uint32_t options,
                       OptionalSpec sourceParams = std::nullopt);
NodeSpec concatConditioned(NodeSpec layer);
NodeSpec auxiliary(Specs children = {});
// The 4-byte form (mode 0, count 72).
NodeSpec voiceEngineTail(int firstSize, int secondSize);
// The 12-byte form.
NodeSpec voiceEngineTail(int firstSize, int secondSize, std::int32_t mode, std::int32_t count);

struct MergeBand {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t fadeIn = 0;
  std::int32_t fadeOut = 0;
  NodeSpec layer;
};
// One GroupNode child holding the band layers.
NodeSpec bandMerge(std::int32_t outputCount, std::vector<MergeBand> bands);

struct VoiceEngineWords {
  std::int32_t featureCount = 2;
  float logGainA = 0.0f;
  float logGainB = 0.0f;
  bool usePreLayer = false;
  bool gateNoise = false;
  float extraValue = 0.0f;
};

// The children of a VoiceEngineNode, in the order of its bind.
struct VoiceEngineParts {
  NodeSpec analysis;
  OptionalSpec preLayer;
  NodeSpec conditionA;
  NodeSpec conditionB;
  NodeSpec bandMerge;
  NodeSpec harmonicTable;
  NodeSpec auxLayer;
  NodeSpec primaryStream;
  NodeSpec secondaryStream;
  NodeSpec outputLayer;
  NodeSpec inputLayer;
  NodeSpec conditionLayer;
  NodeSpec mixLayer;
  NodeSpec tail;
};
NodeSpec voiceEngine(const VoiceEngineWords& words, VoiceEngineParts parts);
// The 18 parameter bytes alone (for hostile-block tests).
std::vector<std::uint8_t> voiceEngineParams(const VoiceEngineWords& words);

NodeSpec embeddedEngine(std::int32_t featureCount, float logGainA, float logGainB, float extraValue,
                        Specs children = {});

}  // namespace morvanta::build
