#pragma once

// Typed builders: the NodeSpec of each registered node type, with its key,
// its parameter words in the layout its factory reads and its children in
// the order its bind expects. The builders take the children as NodeSpecs;
// they check nothing beyond what the parameter words need.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/modelwriter/ModelWriter.h"
#include "engine/modelwriter/WeightRecords.h"

namespace morvanta::build {

using Specs = std::vector<NodeSpec>;
using OptionalSpec = std::optional<NodeSpec>;

// Containers and plain nodes.
NodeSpec graphNode(Specs children = {});
NodeSpec group(Specs children);
NodeSpec empty();
NodeSpec layerNode();
NodeSpec sequential(Specs layers);

// Parameter tensors.
NodeSpec vector(const std::vector<float>& values);
// Row by row, rows outputs by columns inputs.
NodeSpec matrix(const DenseWeights& weights);
NodeSpec ownedMatrix(const DenseWeights& weights);
NodeSpec floatMatrixRecord(const DenseWeights& weights);
NodeSpec halfMatrixRecord(const DenseWeights& weights, float outlierTolerance);
NodeSpec blockSparseMatrix(const DenseWeights& weights, int blockRows, int blockColumns, float threshold);
NodeSpec quantizedMatrix(const DenseWeights& weights, float inputBound, int elementBits,
                         QuantizedWeights* quantized = nullptr);
NodeSpec quantizedBlockSparseMatrix(const DenseWeights& weights, int blockRows, int blockColumns, float threshold,
                                    float inputBound, int elementBits, QuantizedWeights* quantized = nullptr);

// Dense, recurrent and element-wise layers.
NodeSpec linear(NodeSpec weights, OptionalSpec bias = std::nullopt);
// W_ir, b_ir, W_iz, b_iz, W_in, b_in, W_hr, b_hr, W_hz, b_hz, W_hn, b_hn.
NodeSpec gru(Specs twelveParameters);
NodeSpec bidirectionalGru(NodeSpec forward, NodeSpec backward);
NodeSpec embedding(NodeSpec table);
NodeSpec scaleShift(NodeSpec scale, NodeSpec shift);
NodeSpec relu();
NodeSpec tanh();
NodeSpec sigmoid();
NodeSpec leakyRelu(float slope);
NodeSpec elu(float alpha);
NodeSpec identity();
NodeSpec silu();
NodeSpec gelu();
NodeSpec glu();
NodeSpec logSoftmax();

// Convolutions over time.
struct Conv {
  int kernelLength = 1;
  int stride = 1;
  int padding = 0;
  int dilation = 1;
};
NodeSpec convMatrix(const Conv& conv, Specs taps, OptionalSpec bias = std::nullopt);
NodeSpec convPerChannel(const Conv& conv, int channels, Specs taps, OptionalSpec bias = std::nullopt);
NodeSpec transposedConv(const Conv& conv, Specs taps, OptionalSpec bias = std::nullopt);
NodeSpec depthwiseFrameConv(Specs taps, NodeSpec scale, NodeSpec bias);

// Normalisation.
NodeSpec layerNorm(float epsilon, OptionalSpec gamma = std::nullopt, OptionalSpec beta = std::nullopt);
NodeSpec blockNorm(float epsilon, OptionalSpec gamma = std::nullopt, OptionalSpec beta = std::nullopt);
NodeSpec adaptiveLogSoftmax(int declaredSize, const std::vector<std::int32_t>& boundaries, NodeSpec head,
                            Specs clusters);

// Spectral analysis, filters and normalizers.
struct Stft {
  bool magnitudes = true;
  int fftLength = 512;
  int hop = 128;
  int frameLength = 512;
  int framingOption = 0;
  int framingMode = 0;
  bool childWindow = false;
};
NodeSpec stft(const Stft& config, OptionalSpec window = std::nullopt);
NodeSpec filterBankAnalysis(Specs filters);
NodeSpec filterBankSynthesis(Specs filters);
NodeSpec recursiveFilter(float gain, NodeSpec coefficients);
NodeSpec minMaxNormalizer(NodeSpec minimum, NodeSpec maximum, NodeSpec range);
NodeSpec standardNormalizer(NodeSpec mean, NodeSpec deviation, OptionalSpec inverse = std::nullopt);
NodeSpec normalizerRef(NodeSpec normalizer);

// Input map, shape functions, string tables.
NodeSpec linearMap(NodeSpec map, NodeSpec second);
NodeSpec cosineShape(int count);
NodeSpec linearPairShape();
NodeSpec presenceMarker();
NodeSpec tokenTableA(const std::vector<std::string>& tokens, const std::vector<std::string>& list2,
                     const std::vector<std::string>& list4);
NodeSpec tokenTableB(const std::string& name, const std::vector<std::string>& tokens,
                     const std::vector<std::string>& list2, const std::vector<std::string>& list4);
NodeSpec tokenTableC(const std::string& name, const std::vector<std::string>& tokens,
                     const std::vector<std::string>& list2, const std::vector<std::string>& list3,
                     const std::vector<std::string>& list4);
NodeSpec tokenTableGroup(Specs tables, NodeSpec primary);
NodeSpec stringIndex(const std::vector<std::string>& strings);
NodeSpec categoryEncoder(const std::vector<std::int32_t>& values1, const std::vector<std::int32_t>& values2,
                         const std::vector<std::int32_t>& values3, NodeSpec normalizer, Specs indexes);
// fallback: a vector or empty(); one vector per string.
NodeSpec stringVector(const std::vector<std::string>& strings, NodeSpec fallback, Specs vectors);
NodeSpec groupedStringVector(const std::vector<std::string>& strings, NodeSpec fallback, Specs vectors,
                             NodeSpec shared);

// Sampling heads.
NodeSpec denseIndexSampler(NodeSpec projection);
NodeSpec multiHeadCategoricalSampler(Specs projections);
NodeSpec gaussianSampler(NodeSpec projection);
NodeSpec gaussianSamplerWithFloor(float spreadFloor, NodeSpec projection);
NodeSpec mixtureSampler(std::int32_t reservedWord, int elements, int components, bool perElement, NodeSpec scores,
                        NodeSpec means, NodeSpec logSpreads);

// Composites and their modules.
NodeSpec delayedSkip(NodeSpec mainPath, NodeSpec skipProjection);
NodeSpec sequentialWrapper(std::int32_t first, std::int32_t second, NodeSpec chain);
NodeSpec multiScale(std::int32_t width, NodeSpec stem, NodeSpec bottleneck, NodeSpec head, Specs down, Specs up,
                    NodeSpec activation);
struct GatedStageWords {
  int inputWidth = 1;
  int outputWidth = 1;
  int conditioningWidth = 0;
  bool transform = false;
  int primingFrames = 0;
};
// form: the parameter block's length, 12, 16 or 20 (its key follows).
NodeSpec gatedStage(int form, const GatedStageWords& words, NodeSpec main, OptionalSpec conditioning = std::nullopt,
                    OptionalSpec transform = std::nullopt);
NodeSpec gatedStageStack(int inputWidth, int outputWidth, int conditioningWidth, Specs stages, Specs inputLayers,
                         Specs outputLayers, OptionalSpec conditioning = std::nullopt);
NodeSpec historyStep(int historyLength, int frameWidth, int stateWidth, std::int32_t initialValue, bool accumulate,
                     Specs current, Specs delayed);
NodeSpec projectionStep(int historyLength, int frameWidth, int stateWidth, NodeSpec current, NodeSpec delayed);
NodeSpec gruPair(int width, NodeSpec first, NodeSpec second);
NodeSpec gruStack(std::int32_t width, Specs layers);
NodeSpec stepEmbedding(const std::array<std::int32_t, 4>& words, NodeSpec conv, NodeSpec projection);
NodeSpec embeddingList(Specs tables);

// Decoders.
NodeSpec gruStackDecoder(int inputWidth, int frameWidth, std::int32_t keptWord, int feedbackWidth, NodeSpec stack,
                         NodeSpec feedback, NodeSpec output);
NodeSpec gatedResidualDecoder(std::int32_t keptWord, int frameWidth, std::int32_t initialValue, Specs layers,
                              Specs skips, Specs residuals, NodeSpec core, NodeSpec conditioning, NodeSpec head);
NodeSpec gruCellDecoder(int frameWidth, int hiddenWidth, std::int32_t initialValue, NodeSpec feedback,
                        NodeSpec hiddenProjection, NodeSpec inputProjection, NodeSpec conditioning, NodeSpec head);
NodeSpec gruNodeDecoder(int frameWidth, int hiddenWidth, std::int32_t initialValue, NodeSpec feedback,
                        NodeSpec conditioning, NodeSpec head, NodeSpec cell);

// Model root modules.
NodeSpec networkInput(bool enabled, std::int32_t count, NodeSpec encoder, NodeSpec inputMap, NodeSpec first,
                      NodeSpec second);
NodeSpec modelNetwork(const std::array<std::int32_t, 6>& words, Specs elevenChildren);
// secondKey: register under the root's second key.
NodeSpec modelRoot(NodeSpec network, OptionalSpec entries = std::nullopt, bool secondKey = false);
NodeSpec categoricalPredictor(Specs sixChildren);

// Stream nodes and time-varying filter nodes of the voice engine.
struct StreamWindow {
  int framesPerWindow = 4;
  std::uint8_t flags = 0;
  // Checked positive by the factories, not used by the nodes.
  std::int32_t count = 1;
  std::int32_t secondCount = 1;
};
// child: a layer giving one complex cepstrum per frame.
NodeSpec cepstralStream(const StreamWindow& window, NodeSpec child);
// child: a layer giving log-magnitudes and phases per frame; the model's hop.
NodeSpec logPolarStream(const StreamWindow& window, std::int32_t expectedHop, NodeSpec child);
NodeSpec directCepstralStream(const StreamWindow& window);
NodeSpec poleZeroFilter(std::uint16_t firstParameter, std::uint16_t sectionCount, std::uint16_t warmupFrames,
                        NodeSpec poleZeroLayer, NodeSpec gainLayer);
NodeSpec firFilter(std::uint16_t firstParameter, std::uint16_t tapCount, NodeSpec tapLayer);

}  // namespace morvanta::build
