#include "engine/modelwriter/VoiceEngineBuilders.h"

#include "engine/ops/NodeKeys.h"

namespace morvanta::build {

NodeSpec analysisFront(std::int32_t mode, std::int32_t sampleRate, float framePeriod, std::uint32_t options,
                       OptionalSpec sourceParams) {
  ParamWriter p;
  p.i32(mode).i32(sampleRate).f32(framePeriod).u32(options);
  Specs children;
  if (sourceParams) children.push_back(std::move(*sourceParams));
  return NodeSpec(keys::kAnalysisFrontNode, p.take(), std::move(children));
}

NodeSpec concatConditioned(NodeSpec layer) { return NodeSpec(keys::kConcatConditionedNode, {}, {std::move(layer)}); }

NodeSpec auxiliary(Specs children) { return NodeSpec(keys::kAuxiliaryNode, {}, std::move(children)); }

NodeSpec voiceEngineTail(int firstSize, int secondSize) {
  ParamWriter p;
  p.u32((static_cast<std::uint32_t>(secondSize) << 16) | (static_cast<std::uint32_t>(firstSize) & 0xffffu));
  return NodeSpec(keys::kVoiceEngineTailNode, p.take());
}

NodeSpec voiceEngineTail(int firstSize, int secondSize, std::int32_t mode, std::int32_t count) {
  ParamWriter p;
  p.u32((static_cast<std::uint32_t>(secondSize) << 16) | (static_cast<std::uint32_t>(firstSize) & 0xffffu));
  p.i32(mode).i32(count);
  return NodeSpec(keys::kVoiceEngineTailNode, p.take());
}

NodeSpec bandMerge(std::int32_t outputCount, std::vector<MergeBand> bands) {
  ParamWriter p;
  p.i32(outputCount).i32(static_cast<std::int32_t>(bands.size()));
  Specs layers;
  for (MergeBand& band : bands) {
    p.i32(band.start).i32(band.end).i32(band.fadeIn).i32(band.fadeOut);
    layers.push_back(std::move(band.layer));
  }
  return NodeSpec(keys::kBandMergeNode, p.take(), {group(std::move(layers))});
}

std::vector<std::uint8_t> voiceEngineParams(const VoiceEngineWords& words) {
  ParamWriter p;
  p.i32(words.featureCount).f32(words.logGainA).f32(words.logGainB);
  p.byte(words.usePreLayer ? 1 : 0).byte(words.gateNoise ? 1 : 0).f32(words.extraValue);
  return p.take();
}

NodeSpec voiceEngine(const VoiceEngineWords& words, VoiceEngineParts parts) {
  Specs children;
  children.push_back(std::move(parts.analysis));
  if (parts.preLayer) children.push_back(std::move(*parts.preLayer));
  for (NodeSpec* part : {&parts.conditionA, &parts.conditionB, &parts.bandMerge, &parts.harmonicTable, &parts.auxLayer,
                         &parts.primaryStream, &parts.secondaryStream, &parts.outputLayer, &parts.inputLayer,
                         &parts.conditionLayer, &parts.mixLayer, &parts.tail}) {
    children.push_back(std::move(*part));
  }
  return NodeSpec(keys::kVoiceEngineNode, voiceEngineParams(words), std::move(children));
}

NodeSpec embeddedEngine(std::int32_t featureCount, float logGainA, float logGainB, float extraValue, Specs children) {
  ParamWriter p;
  p.i32(featureCount).f32(logGainA).f32(logGainB).f32(extraValue);
  return NodeSpec(keys::kEmbeddedEngineNode, p.take(), std::move(children));
}

}  // namespace morvanta::build
