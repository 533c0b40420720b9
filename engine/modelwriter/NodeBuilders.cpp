/*
 * Maps typed arguments to NodeSpecs, nearly all in the same three steps: pack the scalar words
 * with a ParamWriter, put the children in order, and hand both to make with the node's key.
 * Parameter blocks carry no field names, so the order of the writer calls is the layout. Child
 * order matters in the same way; lists of variable length are therefore often wrapped in a group
 * node, which keeps the positions after them fixed. The builders share no state and can be nested
 * freely, since each returns a complete subtree by value.
 */
#include "engine/modelwriter/NodeBuilders.h"

#include "engine/ops/NodeKeys.h"

namespace morvanta::build {
namespace {

// params is owned by this call, so take can empty it. The defaults give a node with an empty block
// and no children; name and blob stay empty for every node built here.
NodeSpec make(std::string_view key, ParamWriter params = {}, Specs children = {}) {
  return NodeSpec(key, params.take(), std::move(children));
}

// An absent last adds nothing, not even an empty node, so the child count alone shows whether it
// was given. first is taken by value and handed back, which lets calls be nested to append several
// optionals in order.
Specs join(Specs first, OptionalSpec last) {
  if (last) first.push_back(std::move(*last));
  return first;
}

ParamWriter convWords(const Conv& c, int fifth) {
  ParamWriter p;
  p.i32(c.kernelLength).i32(c.stride).i32(c.padding).i32(c.dilation).i32(fifth);
  return p;
}

// The flag is a single byte, so the block is 5 bytes long, not 8. Other builders here write their
// booleans as whole words, and changing either width would change the layout.
ParamWriter normWords(float epsilon, bool affine) {
  ParamWriter p;
  p.f32(epsilon).byte(affine ? 1 : 0);
  return p;
}

Specs affineChildren(OptionalSpec gamma, OptionalSpec beta) {
  Specs children;
  if (gamma) children.push_back(std::move(*gamma));
  if (beta) children.push_back(std::move(*beta));
  return children;
}

ParamWriter oneFloat(float value) {
  ParamWriter p;
  p.f32(value);
  return p;
}

// Rows and columns first, then the values in stored order. A 2 by 3 matrix with six values takes 8
// + 24 = 32 bytes. The values are written as they come, without comparing their number with rows
// times columns.
ParamWriter matrixWords(const DenseWeights& w) {
  ParamWriter p;
  p.i32(w.rows).i32(w.columns);
  for (float v : w.values) p.f32(v);
  return p;
}

NodeSpec withRecord(std::string_view key, std::vector<std::uint8_t> record) { return NodeSpec(key, std::move(record)); }

}  // namespace

NodeSpec graphNode(Specs children) { return make(keys::kGraphNode, {}, std::move(children)); }
NodeSpec group(Specs children) { return make(keys::kGroupNode, {}, std::move(children)); }
NodeSpec empty() { return make(keys::kEmptyNode); }
NodeSpec layerNode() { return make(keys::kLayerNode); }
NodeSpec sequential(Specs layers) { return make(keys::kSequentialNode, {}, std::move(layers)); }

// The count word comes first, so {0.5, 2} is 4 + 8 = 12 bytes and an empty vector is still one
// word of zero.
NodeSpec vector(const std::vector<float>& values) {
  ParamWriter p;
  p.i32(static_cast<std::int32_t>(values.size()));
  for (float v : values) p.f32(v);
  return make(keys::kVectorParamNode, std::move(p));
}

// matrix and ownedMatrix write the same parameter bytes and differ only in the key.
NodeSpec matrix(const DenseWeights& weights) { return make(keys::kMatrixParamNode, matrixWords(weights)); }
NodeSpec ownedMatrix(const DenseWeights& weights) { return make(keys::kOwnedMatrixNode, matrixWords(weights)); }

// The call is qualified because this builder has the same name as the encoder in the outer
// namespace. halfMatrixRecord below does the same, and both put their records under one key, so a
// reader must tell the two apart from the record itself.
NodeSpec floatMatrixRecord(const DenseWeights& weights) {
  return withRecord(keys::kMatrixRecord, morvanta::floatMatrixRecord(weights));
}

NodeSpec halfMatrixRecord(const DenseWeights& weights, float outlierTolerance) {
  return withRecord(keys::kMatrixRecord, morvanta::halfMatrixRecord(weights, outlierTolerance));
}

NodeSpec blockSparseMatrix(const DenseWeights& weights, int blockRows, int blockColumns, float threshold) {
  return withRecord(keys::kBlockSparseRecord, blockSparseRecord(weights, blockRows, blockColumns, threshold));
}

// quantized goes to the encoder unchanged; the node itself holds only the returned bytes.
NodeSpec quantizedMatrix(const DenseWeights& weights, float inputBound, int elementBits, QuantizedWeights* quantized) {
  return withRecord(keys::kQuantizedDenseRecord, quantizedDenseRecord(weights, inputBound, elementBits, quantized));
}

NodeSpec quantizedBlockSparseMatrix(const DenseWeights& weights, int blockRows, int blockColumns, float threshold,
                                    float inputBound, int elementBits, QuantizedWeights* quantized) {
  return withRecord(
      keys::kQuantizedBlockSparseRecord,
      quantizedBlockSparseRecord(weights, blockRows, blockColumns, threshold, inputBound, elementBits, quantized));
}

NodeSpec linear(NodeSpec weights, OptionalSpec bias) {
  return make(keys::kLinearNode, {}, join({std::move(weights)}, std::move(bias)));
}
NodeSpec gru(Specs twelveParameters) { return make(keys::kGruNode, {}, std::move(twelveParameters)); }
NodeSpec bidirectionalGru(NodeSpec forward, NodeSpec backward) {
  return make(keys::kBidirectionalGruNode, {}, {std::move(forward), std::move(backward)});
}
NodeSpec embedding(NodeSpec table) { return make(keys::kEmbeddingNode, {}, {std::move(table)}); }
NodeSpec scaleShift(NodeSpec scale, NodeSpec shift) {
  return make(keys::kScaleShiftNode, {}, {std::move(scale), std::move(shift)});
}
NodeSpec relu() { return make(keys::kReluNode); }
NodeSpec tanh() { return make(keys::kTanhNode); }
NodeSpec sigmoid() { return make(keys::kSigmoidNode); }
NodeSpec leakyRelu(float slope) { return make(keys::kLeakyReluNode, oneFloat(slope)); }
NodeSpec elu(float alpha) { return make(keys::kEluNode, oneFloat(alpha)); }
NodeSpec identity() { return make(keys::kIdentityNode); }
NodeSpec silu() { return make(keys::kSiluNode); }
NodeSpec gelu() { return make(keys::kGeluNode); }
NodeSpec glu() { return make(keys::kGluNode); }
NodeSpec logSoftmax() { return make(keys::kLogSoftmaxNode); }

// The fifth word is fixed at 1 here and in transposedConv; convPerChannel puts its channel count
// there. The taps are direct children with the bias after them: three taps and a bias make four
// children, the bias at index 3.
NodeSpec convMatrix(const Conv& conv, Specs taps, OptionalSpec bias) {
  return make(keys::kConvNodeMatrix, convWords(conv, 1), join(std::move(taps), std::move(bias)));
}
NodeSpec convPerChannel(const Conv& conv, int channels, Specs taps, OptionalSpec bias) {
  return make(keys::kConvNodePerChannel, convWords(conv, channels), join(std::move(taps), std::move(bias)));
}
NodeSpec transposedConv(const Conv& conv, Specs taps, OptionalSpec bias) {
  return make(keys::kTransposedConvNode, convWords(conv, 1), join(std::move(taps), std::move(bias)));
}
// Unlike the other convolutions, this one has no parameter words, groups its taps and requires a
// bias. It therefore has three children for any number of taps.
NodeSpec depthwiseFrameConv(Specs taps, NodeSpec scale, NodeSpec bias) {
  return make(keys::kDepthwiseFrameConvNode, {}, {group(std::move(taps)), std::move(scale), std::move(bias)});
}

NodeSpec layerNorm(float epsilon, OptionalSpec gamma, OptionalSpec beta) {
  const bool affine = gamma.has_value();
  return make(keys::kLayerNormNode, normWords(epsilon, affine), affineChildren(std::move(gamma), std::move(beta)));
}
NodeSpec blockNorm(float epsilon, OptionalSpec gamma, OptionalSpec beta) {
  const bool affine = gamma.has_value();
  return make(keys::kBlockNormNode, normWords(epsilon, affine), affineChildren(std::move(gamma), std::move(beta)));
}
// The boundary count precedes the boundaries: {10, 50} with declaredSize 100 gives the words 100,
// 2, 10, 50. The clusters share one group, so the node has two children, head first.
NodeSpec adaptiveLogSoftmax(int declaredSize, const std::vector<std::int32_t>& boundaries, NodeSpec head,
                            Specs clusters) {
  ParamWriter p;
  p.i32(declaredSize).i32(static_cast<std::int32_t>(boundaries.size()));
  for (std::int32_t b : boundaries) p.i32(b);
  return make(keys::kAdaptiveLogSoftmaxNode, std::move(p), {std::move(head), group(std::move(clusters))});
}

// Eight words, the last fixed at 0; the default Stft gives 1, 512, 128, 512, 0, 0, 0, 0.
// childWindow sets the seventh word to -1, and the window argument adds the child. Neither is
// derived from the other, so the caller has to keep them in agreement.
NodeSpec stft(const Stft& c, OptionalSpec window) {
  ParamWriter p;
  p.i32(c.magnitudes ? 1 : 0).i32(c.fftLength).i32(c.hop).i32(c.frameLength).i32(c.framingOption);
  p.i32(c.framingMode).i32(c.childWindow ? -1 : 0).i32(0);
  return make(keys::kStftNode, std::move(p), join({}, std::move(window)));
}
NodeSpec filterBankAnalysis(Specs filters) { return make(keys::kFilterBankAnalysisNode, {}, std::move(filters)); }
NodeSpec filterBankSynthesis(Specs filters) { return make(keys::kFilterBankSynthesisNode, {}, std::move(filters)); }
NodeSpec recursiveFilter(float gain, NodeSpec coefficients) {
  return make(keys::kRecursiveFilterNode, oneFloat(gain), {std::move(coefficients)});
}
NodeSpec minMaxNormalizer(NodeSpec minimum, NodeSpec maximum, NodeSpec range) {
  return make(keys::kMinMaxNormalizer, {}, {std::move(minimum), std::move(maximum), std::move(range)});
}
NodeSpec standardNormalizer(NodeSpec mean, NodeSpec deviation, OptionalSpec inverse) {
  return make(keys::kStandardNormalizer, {}, join({std::move(mean), std::move(deviation)}, std::move(inverse)));
}
NodeSpec normalizerRef(NodeSpec normalizer) { return make(keys::kNormalizerRefNode, {}, {std::move(normalizer)}); }

NodeSpec linearMap(NodeSpec map, NodeSpec second) {
  return make(keys::kLinearMapNode, {}, {std::move(map), std::move(second)});
}
NodeSpec cosineShape(int count) {
  ParamWriter p;
  p.i32(count);
  return make(keys::kCosineShapeNode, std::move(p));
}
NodeSpec linearPairShape() { return make(keys::kLinearPairShapeNode); }
NodeSpec presenceMarker() { return make(keys::kPresenceMarkerNode); }

// Three lists back to back, each with its own count, so an empty list still takes a zero word and
// the ones after it can be found.
NodeSpec tokenTableA(const std::vector<std::string>& tokens, const std::vector<std::string>& list2,
                     const std::vector<std::string>& list4) {
  ParamWriter p;
  p.strings(tokens).strings(list2).strings(list4);
  return make(keys::kTokenTableNodeA, std::move(p));
}
// name goes into the parameter block ahead of the lists; it is not the NodeSpec's own name, which
// stays empty.
NodeSpec tokenTableB(const std::string& name, const std::vector<std::string>& tokens,
                     const std::vector<std::string>& list2, const std::vector<std::string>& list4) {
  ParamWriter p;
  p.text(name).strings(tokens).strings(list2).strings(list4);
  return make(keys::kTokenTableNodeB, std::move(p));
}
NodeSpec tokenTableC(const std::string& name, const std::vector<std::string>& tokens,
                     const std::vector<std::string>& list2, const std::vector<std::string>& list3,
                     const std::vector<std::string>& list4) {
  ParamWriter p;
  p.text(name).strings(tokens).strings(list2).strings(list3).strings(list4);
  return make(keys::kTokenTableNodeC, std::move(p));
}
NodeSpec tokenTableGroup(Specs tables, NodeSpec primary) {
  return make(keys::kTokenTableGroup, {}, {group(std::move(tables)), std::move(primary)});
}
NodeSpec stringIndex(const std::vector<std::string>& strings) {
  ParamWriter p;
  p.strings(strings);
  return make(keys::kStringIndexNode, std::move(p));
}
// All four counts come before any value. With two indexes, values1 {5, 6}, values2 empty and
// values3 {7}, the words are 2, 2, 0, 1, 5, 6, 7. The normalizer is child 0, so index i is child i
// + 1.
NodeSpec categoryEncoder(const std::vector<std::int32_t>& values1, const std::vector<std::int32_t>& values2,
                         const std::vector<std::int32_t>& values3, NodeSpec normalizer, Specs indexes) {
  ParamWriter p;
  p.u32(static_cast<std::uint32_t>(indexes.size()));
  for (const auto* list : {&values1, &values2, &values3}) p.u32(static_cast<std::uint32_t>(list->size()));
  for (const auto* list : {&values1, &values2, &values3})
    for (std::int32_t v : *list) p.i32(v);
  Specs children{std::move(normalizer)};
  for (NodeSpec& index : indexes) children.push_back(std::move(index));
  return make(keys::kCategoryEncoderNode, std::move(p), std::move(children));
}
// The fallback is child 0 and the vector of string i is child i + 1. The lengths of strings and
// vectors are not compared, so the caller must pass them equal. Passing empty() as the fallback
// still fills its place and keeps the vectors' positions.
NodeSpec stringVector(const std::vector<std::string>& strings, NodeSpec fallback, Specs vectors) {
  ParamWriter p;
  p.strings(strings);
  Specs children{std::move(fallback)};
  for (NodeSpec& v : vectors) children.push_back(std::move(v));
  return make(keys::kStringVectorNode, std::move(p), std::move(children));
}
// Same order of entries as stringVector, but one level down: they sit in a group, which leaves
// shared at child 1 whatever the number of strings.
NodeSpec groupedStringVector(const std::vector<std::string>& strings, NodeSpec fallback, Specs vectors,
                             NodeSpec shared) {
  ParamWriter p;
  p.strings(strings);
  Specs entries{std::move(fallback)};
  for (NodeSpec& v : vectors) entries.push_back(std::move(v));
  return make(keys::kStringVectorNodeGrouped, std::move(p), {group(std::move(entries)), std::move(shared)});
}

NodeSpec denseIndexSampler(NodeSpec projection) { return make(keys::kDenseIndexSampler, {}, {std::move(projection)}); }
NodeSpec multiHeadCategoricalSampler(Specs projections) {
  return make(keys::kMultiHeadCategoricalSampler, {}, {group(std::move(projections))});
}
NodeSpec gaussianSampler(NodeSpec projection) { return make(keys::kGaussianSampler, {}, {std::move(projection)}); }
NodeSpec gaussianSamplerWithFloor(float spreadFloor, NodeSpec projection) {
  return make(keys::kGaussianSamplerFloor, oneFloat(spreadFloor), {std::move(projection)});
}
NodeSpec mixtureSampler(std::int32_t reservedWord, int elements, int components, bool perElement, NodeSpec scores,
                        NodeSpec means, NodeSpec logSpreads) {
  ParamWriter p;
  p.i32(reservedWord).i32(elements).i32(components).u32(perElement ? 1 : 0);
  return make(keys::kMixtureSampler, std::move(p), {std::move(scores), std::move(means), std::move(logSpreads)});
}

NodeSpec delayedSkip(NodeSpec mainPath, NodeSpec skipProjection) {
  return make(keys::kDelayedSkipLayer, {}, {std::move(mainPath), std::move(skipProjection)});
}
NodeSpec sequentialWrapper(std::int32_t first, std::int32_t second, NodeSpec chain) {
  ParamWriter p;
  p.i32(first).i32(second);
  return make(keys::kSequentialWrapper, std::move(p), {std::move(chain)});
}
// Six children at fixed positions: down and up are groups at 3 and 4, so activation is at 5 even
// if either list is empty.
NodeSpec multiScale(std::int32_t width, NodeSpec stem, NodeSpec bottleneck, NodeSpec head, Specs down, Specs up,
                    NodeSpec activation) {
  ParamWriter p;
  p.i32(width);
  return make(keys::kMultiScaleLayer, std::move(p),
              {std::move(stem), std::move(bottleneck), std::move(head), group(std::move(down)), group(std::move(up)),
               std::move(activation)});
}
// The tests on form build on each other: 12 writes three words, 16 adds the transform word and 20
// adds primingFrames as well. The key is chosen by the same thresholds, so block length and key
// agree. At form 12, w.transform and w.primingFrames are not written.
NodeSpec gatedStage(int form, const GatedStageWords& w, NodeSpec main, OptionalSpec conditioning,
                    OptionalSpec transform) {
  ParamWriter p;
  p.i32(w.inputWidth).i32(w.outputWidth).i32(w.conditioningWidth);
  if (form >= 16) p.u32(w.transform ? 1 : 0);
  if (form >= 20) p.i32(w.primingFrames);
  const std::string_view key =
      form >= 20 ? keys::kGatedStage20 : (form >= 16 ? keys::kGatedStage16 : keys::kGatedStage12);
  // The inner join runs first, so conditioning precedes transform. Without conditioning, transform
  // becomes child 1 instead of 2.
  return make(key, std::move(p), join(join({std::move(main)}, std::move(conditioning)), std::move(transform)));
}
// The three groups are present even when their lists are empty, so conditioning, if given, is
// child 3.
NodeSpec gatedStageStack(int inputWidth, int outputWidth, int conditioningWidth, Specs stages, Specs inputLayers,
                         Specs outputLayers, OptionalSpec conditioning) {
  ParamWriter p;
  p.i32(inputWidth).i32(outputWidth).i32(conditioningWidth);
  return make(keys::kGatedStageStack, std::move(p),
              join({group(std::move(stages)), group(std::move(inputLayers)), group(std::move(outputLayers))},
                   std::move(conditioning)));
}
// Five words, 20 bytes. current and delayed are lists here, each in its own group; projectionStep
// takes a single node for each and attaches it directly.
NodeSpec historyStep(int historyLength, int frameWidth, int stateWidth, std::int32_t initialValue, bool accumulate,
                     Specs current, Specs delayed) {
  ParamWriter p;
  p.i32(historyLength).i32(frameWidth).i32(stateWidth).i32(initialValue).u32(accumulate ? 1 : 0);
  return make(keys::kHistoryStepLayer, std::move(p), {group(std::move(current)), group(std::move(delayed))});
}
NodeSpec projectionStep(int historyLength, int frameWidth, int stateWidth, NodeSpec current, NodeSpec delayed) {
  ParamWriter p;
  p.i32(historyLength).i32(frameWidth).i32(stateWidth);
  return make(keys::kProjectionStepLayer, std::move(p), {std::move(current), std::move(delayed)});
}
NodeSpec gruPair(int width, NodeSpec first, NodeSpec second) {
  ParamWriter p;
  p.i32(width);
  return make(keys::kGruPairModule, std::move(p), {std::move(first), std::move(second)});
}
NodeSpec gruStack(std::int32_t width, Specs layers) {
  ParamWriter p;
  p.i32(width);
  return make(keys::kGruStackModule, std::move(p), {group(std::move(layers))});
}
NodeSpec stepEmbedding(const std::array<std::int32_t, 4>& words, NodeSpec conv, NodeSpec projection) {
  ParamWriter p;
  for (std::int32_t w : words) p.i32(w);
  return make(keys::kStepEmbeddingModule, std::move(p), {std::move(conv), std::move(projection)});
}
NodeSpec embeddingList(Specs tables) { return make(keys::kEmbeddingListModule, {}, {group(std::move(tables))}); }

NodeSpec gruStackDecoder(int inputWidth, int frameWidth, std::int32_t keptWord, int feedbackWidth, NodeSpec stack,
                         NodeSpec feedback, NodeSpec output) {
  ParamWriter p;
  p.i32(inputWidth).i32(frameWidth).i32(keptWord).i32(feedbackWidth);
  return make(keys::kGruStackDecoder, std::move(p), {std::move(stack), std::move(feedback), std::move(output)});
}
// The three lists become groups at 0 to 2, which pins core, conditioning and head at 3 to 5 for
// any number of layers. The lengths of the lists are not compared.
NodeSpec gatedResidualDecoder(std::int32_t keptWord, int frameWidth, std::int32_t initialValue, Specs layers,
                              Specs skips, Specs residuals, NodeSpec core, NodeSpec conditioning, NodeSpec head) {
  ParamWriter p;
  p.i32(keptWord).i32(frameWidth).i32(initialValue);
  return make(keys::kGatedResidualDecoder, std::move(p),
              {group(std::move(layers)), group(std::move(skips)), group(std::move(residuals)), std::move(core),
               std::move(conditioning), std::move(head)});
}
NodeSpec gruCellDecoder(int frameWidth, int hiddenWidth, std::int32_t initialValue, NodeSpec feedback,
                        NodeSpec hiddenProjection, NodeSpec inputProjection, NodeSpec conditioning, NodeSpec head) {
  ParamWriter p;
  p.i32(frameWidth).i32(hiddenWidth).i32(initialValue);
  return make(keys::kGruCellDecoder, std::move(p),
              {std::move(feedback), std::move(hiddenProjection), std::move(inputProjection), std::move(conditioning),
               std::move(head)});
}
NodeSpec gruNodeDecoder(int frameWidth, int hiddenWidth, std::int32_t initialValue, NodeSpec feedback,
                        NodeSpec conditioning, NodeSpec head, NodeSpec cell) {
  ParamWriter p;
  p.i32(frameWidth).i32(hiddenWidth).i32(initialValue);
  return make(keys::kGruNodeDecoder, std::move(p),
              {std::move(feedback), std::move(conditioning), std::move(head), std::move(cell)});
}

NodeSpec networkInput(bool enabled, std::int32_t count, NodeSpec encoder, NodeSpec inputMap, NodeSpec first,
                      NodeSpec second) {
  ParamWriter p;
  p.u32(enabled ? 1 : 0).i32(count);
  return make(keys::kNetworkInputModule, std::move(p),
              {std::move(encoder), std::move(inputMap), std::move(first), std::move(second)});
}
// The children are passed on without checking their number or order; only the words have a fixed
// count, six, or 24 bytes.
NodeSpec modelNetwork(const std::array<std::int32_t, 6>& words, Specs elevenChildren) {
  ParamWriter p;
  for (std::int32_t w : words) p.i32(w);
  return make(keys::kModelNetworkModule, std::move(p), std::move(elevenChildren));
}
NodeSpec modelRoot(NodeSpec network, OptionalSpec entries, bool secondKey) {
  return make(secondKey ? keys::kModelRootModuleB : keys::kModelRootModuleA, {},
              join({std::move(network)}, std::move(entries)));
}
NodeSpec categoricalPredictor(Specs sixChildren) {
  return make(keys::kCategoricalPredictorModule, {}, std::move(sixChildren));
}

// flags is a single byte between two words, so the block is 9 bytes and count starts at offset 5.
// The default window gives 04 00 00 00, then 00, then 01 00 00 00.
NodeSpec cepstralStream(const StreamWindow& window, NodeSpec child) {
  ParamWriter p;
  p.i32(window.framesPerWindow).byte(window.flags).i32(window.count);
  return make(keys::kCepstralStreamNode, std::move(p), {std::move(child)});
}
// Same 9-byte layout as cepstralStream, but the last word is expectedHop; window.count and
// window.secondCount are not written.
NodeSpec logPolarStream(const StreamWindow& window, std::int32_t expectedHop, NodeSpec child) {
  ParamWriter p;
  p.i32(window.framesPerWindow).byte(window.flags).i32(expectedHop);
  return make(keys::kLogPolarStreamNode, std::move(p), {std::move(child)});
}
NodeSpec directCepstralStream(const StreamWindow& window) {
  ParamWriter p;
  p.i32(window.framesPerWindow).byte(window.flags).i32(window.count).i32(window.secondCount);
  return make(keys::kDirectCepstralStreamNode, std::move(p));
}
// raw serves here because ParamWriter has no 16-bit call; three values of 2 bytes make a 6-byte
// block. The pole-zero layer is child 0 and the gain layer child 1.
NodeSpec poleZeroFilter(std::uint16_t firstParameter, std::uint16_t sectionCount, std::uint16_t warmupFrames,
                        NodeSpec poleZeroLayer, NodeSpec gainLayer) {
  ParamWriter p;
  p.raw(&firstParameter, 2).raw(&sectionCount, 2).raw(&warmupFrames, 2);
  return make(keys::kPoleZeroFilterNode, std::move(p), {std::move(poleZeroLayer), std::move(gainLayer)});
}
NodeSpec firFilter(std::uint16_t firstParameter, std::uint16_t tapCount, NodeSpec tapLayer) {
  ParamWriter p;
  p.raw(&firstParameter, 2).raw(&tapCount, 2);
  return make(keys::kFirFilterNode, std::move(p), {std::move(tapLayer)});
}

}  // namespace morvanta::build
