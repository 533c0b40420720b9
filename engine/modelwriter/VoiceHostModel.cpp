#include "engine/modelwriter/VoiceHostModel.h"

#include "engine/modelwriter/ExcitationBuilders.h"

namespace morvanta::build {

NodeSpec constantLayer(const std::vector<float>& values, int inputWidth) {
  const int rows = static_cast<int>(values.size());
  return linear(matrix(DenseWeights{rows, inputWidth, std::vector<float>(static_cast<std::size_t>(rows * inputWidth))}),
                vector(values));
}

NodeSpec pairPackingLayer() {
  Conv conv;
  conv.kernelLength = 2;
  conv.stride = 2;
  return convMatrix(conv, {matrix(DenseWeights{2, 1, {1, 0}}), matrix(DenseWeights{2, 1, {0, 1}})});
}

NodeSpec pairUnpackingLayer() {
  Conv conv;
  conv.kernelLength = 2;
  conv.stride = 2;
  return transposedConv(conv, {matrix(DenseWeights{1, 2, {1, 0}}), matrix(DenseWeights{1, 2, {0, 1}})});
}

NodeSpec pairSelectingLayer(int conditioningWidth) {
  const int columns = 4 + conditioningWidth;
  std::vector<float> weights(static_cast<std::size_t>(2 * columns), 0.0f);
  weights[0] = 1.0f;
  weights[static_cast<std::size_t>(columns) + 1] = 1.0f;
  return concatConditioned(linear(matrix(DenseWeights{2, columns, weights})));
}

NodeSpec voiceHost(const VoiceHostOptions& o) {
  const int decodedWidth = o.frameValues + 2;
  OptionalSpec sourceParams;
  if (o.glottal) {
    const GlottalTable table = builtinGlottalTable();
    sourceParams = glottalParams(true, 0.005f, table.keys, table.rows);
  }
  std::vector<float> bandValues = o.primaryCepstrum;
  bandValues.insert(bandValues.end(), o.secondaryCepstrum.begin(), o.secondaryCepstrum.end());
  const int width = static_cast<int>(o.primaryCepstrum.size());
  StreamWindow window;
  window.framesPerWindow = o.framesPerWindow;

  VoiceEngineWords words;
  words.featureCount = 2;
  words.logGainA = o.logGainA;
  words.logGainB = o.logGainB;
  words.gateNoise = o.gateNoise;
  VoiceEngineParts parts;
  parts.analysis = analysisFront(1, o.sampleRate, o.framePeriod, o.filterStage ? 1u : 0u, std::move(sourceParams));
  parts.conditionA = concatConditioned(identity());
  parts.conditionB = concatConditioned(identity());
  parts.bandMerge = bandMerge(2, {{0, width, 0, 0, constantLayer(bandValues, decodedWidth)}});
  parts.harmonicTable = vector({1.0f, 2.0f});
  parts.auxLayer = constantLayer({o.voicing, o.shape}, decodedWidth);
  parts.primaryStream = directCepstralStream(window);
  parts.secondaryStream = directCepstralStream(window);
  parts.outputLayer = pairUnpackingLayer();
  parts.inputLayer = pairPackingLayer();
  parts.conditionLayer = pairSelectingLayer(decodedWidth);
  parts.mixLayer = sequential({});
  parts.tail = voiceEngineTail(1, 1, 1, o.frameValues);
  return voiceEngine(words, std::move(parts));
}

}  // namespace morvanta::build
