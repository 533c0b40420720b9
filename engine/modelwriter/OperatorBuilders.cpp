#include "engine/modelwriter/OperatorBuilders.h"

#include <bit>

#include "engine/ops/NodeKeys.h"

namespace morvanta::build {
namespace {

// Appends unsigned 16-bit values, little-endian.
ParamWriter& halves(ParamWriter& p, std::initializer_list<int> values) {
  for (int v : values) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v & 0xff), static_cast<std::uint8_t>((v >> 8) & 0xff)};
    p.raw(bytes, 2);
  }
  return p;
}

void append(Specs& to, Specs from) {
  for (NodeSpec& spec : from) to.push_back(std::move(spec));
}

NodeSpec make(std::string_view key, ParamWriter params, Specs children) {
  return NodeSpec(key, params.take(), std::move(children));
}

}  // namespace

NodeSpec trackingDecoder(std::uint32_t variantValue, int encodingSize, NodeSpec trunk, NodeSpec score, NodeSpec voicing,
                         NodeSpec side, NodeSpec value) {
  ParamWriter p;
  p.u32(variantValue).u32(static_cast<std::uint32_t>(encodingSize));
  return make(keys::kTrackingDecoderNode, std::move(p),
              {std::move(trunk), std::move(score), std::move(voicing), std::move(side), std::move(value)});
}

NodeSpec tensorPair(NodeSpec first, NodeSpec second) {
  return make(keys::kTensorPairNode, {}, {std::move(first), std::move(second)});
}

NodeSpec spectralPitchTracker(const SpectralTrackerWords& words, Specs analyses, Specs bandLayers, NodeSpec finalLayer,
                              Specs decoders, Specs heads) {
  ParamWriter p;
  p.f32(words.logOffset)
      .u32(static_cast<std::uint32_t>(words.widthA))
      .u32(static_cast<std::uint32_t>(words.widthC))
      .u32(static_cast<std::uint32_t>(analyses.size()))
      .u32(static_cast<std::uint32_t>(words.bands.size()))
      .u32(static_cast<std::uint32_t>(decoders.size()))
      .u32(static_cast<std::uint32_t>(heads.size()));
  for (const TrackerBand& band : words.bands) p.u32(band.branch).u32(band.firstBin).u32(band.width);
  Specs children = std::move(analyses);
  append(children, std::move(bandLayers));
  children.push_back(std::move(finalLayer));
  append(children, std::move(decoders));
  append(children, std::move(heads));
  return make(keys::kSpectralPitchTrackerNode, std::move(p), std::move(children));
}

NodeSpec spectralEncoder(const SpectralEncoderWords& words, NodeSpec analysis, NodeSpec mixer, NodeSpec preVariant,
                         NodeSpec outputLayer, NodeSpec scaler, Specs bandLayers, Specs variants) {
  ParamWriter p;
  halves(p, {static_cast<int>(words.bands.size()), words.featureWidth, static_cast<int>(words.variantValues.size()),
             words.p4});
  for (const EncoderBand& band : words.bands) halves(p, {band.start, band.width});
  for (int v : words.variantValues) halves(p, {v});
  Specs children;
  children.push_back(std::move(analysis));
  children.push_back(std::move(mixer));
  children.push_back(std::move(preVariant));
  children.push_back(std::move(outputLayer));
  children.push_back(std::move(scaler));
  append(children, std::move(bandLayers));
  append(children, std::move(variants));
  return make(keys::kSpectralEncoderNode, std::move(p), std::move(children));
}

NodeSpec binGrid(const BinGridWords& words, NodeSpec values, NodeSpec scaler) {
  ParamWriter p;
  const auto scale = std::bit_cast<std::uint64_t>(words.scale);
  p.i32(words.bins)
      .i32(words.secondCount)
      .f32(words.lower)
      .f32(words.upper)
      .u32(static_cast<std::uint32_t>(scale))
      .u32(static_cast<std::uint32_t>(scale >> 32));
  return make(keys::kBinGridNode, std::move(p), {std::move(values), std::move(scaler)});
}

NodeSpec positionalEncoding(int bins, int encodingSize, const std::vector<int>& variantValues, NodeSpec grid,
                            Specs analyses, NodeSpec feature, Specs variants, NodeSpec score, NodeSpec voicing,
                            NodeSpec value) {
  ParamWriter p;
  halves(p, {static_cast<int>(analyses.size()), bins, static_cast<int>(variantValues.size()), encodingSize});
  for (int v : variantValues) halves(p, {v});
  Specs children;
  children.push_back(std::move(grid));
  append(children, std::move(analyses));
  children.push_back(std::move(feature));
  append(children, std::move(variants));
  children.push_back(std::move(score));
  children.push_back(std::move(voicing));
  children.push_back(std::move(value));
  return make(keys::kPositionalEncodingNode, std::move(p), std::move(children));
}

NodeSpec outputSpec(int widthA, int widthB, NodeSpec scaler) {
  ParamWriter p;
  halves(p, {widthA, widthB});
  return make(keys::kOutputSpecNode, std::move(p), {std::move(scaler)});
}

NodeSpec headPair(NodeSpec a, NodeSpec b) { return make(keys::kHeadPairNode, {}, {std::move(a), std::move(b)}); }

NodeSpec residualHeads(int p1, NodeSpec spec, NodeSpec l1, NodeSpec l2, NodeSpec l3, Specs heads, int headCount) {
  ParamWriter p;
  halves(p, {p1, headCount < 0 ? static_cast<int>(heads.size()) : headCount});
  Specs children;
  children.push_back(std::move(spec));
  children.push_back(std::move(l1));
  children.push_back(std::move(l2));
  children.push_back(std::move(l3));
  append(children, std::move(heads));
  return make(keys::kResidualHeadsNode, std::move(p), std::move(children));
}

NodeSpec softmax(const SoftmaxWords& words, NodeSpec trunk, NodeSpec headX, NodeSpec headY, NodeSpec outputLayer) {
  ParamWriter p;
  halves(p, {words.q1, words.m, words.q2, words.groups, words.e});
  return make(keys::kSoftmaxNode, std::move(p),
              {std::move(trunk), std::move(headX), std::move(headY), std::move(outputLayer)});
}

NodeSpec peakReference(int k, int l, NodeSpec outputLayer, NodeSpec softmaxNode) {
  ParamWriter p;
  halves(p, {k, l});
  return make(keys::kPeakReferenceNode, std::move(p), {std::move(outputLayer), std::move(softmaxNode)});
}

NodeSpec phaseFeature(int parameter, NodeSpec scaler, NodeSpec outputLayer) {
  ParamWriter p;
  halves(p, {parameter});
  return make(keys::kPhaseFeatureNode, std::move(p), {std::move(scaler), std::move(outputLayer)});
}

NodeSpec gaussianNoise(int noiseSize, NodeSpec scaler, NodeSpec outputLayer) {
  ParamWriter p;
  halves(p, {noiseSize});
  return make(keys::kGaussianNoiseNode, std::move(p), {std::move(scaler), std::move(outputLayer)});
}

NodeSpec branchSum(std::int32_t first, std::int32_t second, NodeSpec branch1, NodeSpec branch2) {
  ParamWriter p;
  p.i32(first).i32(second);
  return make(keys::kBranchSumNode, std::move(p), {std::move(branch1), std::move(branch2)});
}

NodeSpec layerWrapper(int first, int second, NodeSpec layer) {
  ParamWriter p;
  halves(p, {first, second});
  return make(keys::kLayerWrapperNode, std::move(p), {std::move(layer)});
}

}  // namespace morvanta::build
