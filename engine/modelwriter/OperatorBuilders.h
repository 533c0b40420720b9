#pragma once

// Typed builders of the operator node types: parameter words in the layout
// their factories read, children in the order their binds expect. Counts
// that the words repeat (branches, bands, decoders, heads, variants) are
// taken from the child lists.

#include <cstdint>
#include <vector>

#include "engine/modelwriter/NodeBuilders.h"

namespace morvanta::build {

NodeSpec trackingDecoder(std::uint32_t variantValue, int encodingSize, NodeSpec trunk, NodeSpec score, NodeSpec voicing,
                         NodeSpec side, NodeSpec value);
NodeSpec tensorPair(NodeSpec first, NodeSpec second);

struct TrackerBand {
  std::uint32_t branch = 0;
  std::uint32_t firstBin = 0;
  std::uint32_t width = 0;
};
struct SpectralTrackerWords {
  float logOffset = 0.001f;
  int widthA = 0;
  int widthC = 0;
  std::vector<TrackerBand> bands;
};
// bandLayers: one per band entry.
NodeSpec spectralPitchTracker(const SpectralTrackerWords& words, Specs analyses, Specs bandLayers, NodeSpec finalLayer,
                              Specs decoders, Specs heads = {});

struct EncoderBand {
  int start = 0;
  int width = 0;
};
struct SpectralEncoderWords {
  int featureWidth = 0;
  int p4 = 1;
  std::vector<EncoderBand> bands;
  std::vector<int> variantValues;
};
NodeSpec spectralEncoder(const SpectralEncoderWords& words, NodeSpec analysis, NodeSpec mixer, NodeSpec preVariant,
                         NodeSpec outputLayer, NodeSpec scaler, Specs bandLayers, Specs variants);

struct BinGridWords {
  std::int32_t bins = 1;
  std::int32_t secondCount = 1;
  float lower = 1.0f;
  float upper = 2.0f;
  double scale = 1.0;
};
NodeSpec binGrid(const BinGridWords& words, NodeSpec values, NodeSpec scaler);

// variantValues: one per variant layer, strictly increasing.
NodeSpec positionalEncoding(int bins, int encodingSize, const std::vector<int>& variantValues, NodeSpec grid,
                            Specs analyses, NodeSpec feature, Specs variants, NodeSpec score, NodeSpec voicing,
                            NodeSpec value);

NodeSpec outputSpec(int widthA, int widthB, NodeSpec scaler);
NodeSpec headPair(NodeSpec a, NodeSpec b);
// The head count is heads.size() unless `headCount` is given (surplus heads
// are then extra children).
NodeSpec residualHeads(int p1, NodeSpec spec, NodeSpec l1, NodeSpec l2, NodeSpec l3, Specs heads, int headCount = -1);

struct SoftmaxWords {
  int q1 = 1;
  int m = 1;
  int q2 = 1;
  int groups = 1;
  int e = 4;
};
NodeSpec softmax(const SoftmaxWords& words, NodeSpec trunk, NodeSpec headX, NodeSpec headY, NodeSpec outputLayer);
NodeSpec peakReference(int k, int l, NodeSpec outputLayer, NodeSpec softmaxNode);
NodeSpec phaseFeature(int parameter, NodeSpec scaler, NodeSpec outputLayer);
NodeSpec gaussianNoise(int noiseSize, NodeSpec scaler, NodeSpec outputLayer);
NodeSpec branchSum(std::int32_t first, std::int32_t second, NodeSpec branch1, NodeSpec branch2);
NodeSpec layerWrapper(int first, int second, NodeSpec layer);

}  // namespace morvanta::build
