/*
 * Supplies two tables of small layers with the stream figures to run them on, for tests that treat
 * layers alike. Each entry carries a builder, so a test can create a fresh node from its own
 * weight source as often as it needs. The helpers add children in the order the node expects and
 * then bind it; when binding fails they return null, which the caller has to check. The first
 * table holds layers that carry something from frame to frame or change the frame rate, and the
 * second holds activations, normalizations and similar layers.
 */
#include "LayerCases.h"

#include "engine/modules/ActivationNodes.h"
#include "engine/modules/AdaptiveLogSoftmaxNode.h"
#include "engine/modules/BidirectionalGruNode.h"
#include "engine/modules/BlockNormNode.h"
#include "engine/modules/ConvNode.h"
#include "engine/modules/DepthwiseFrameConvNode.h"
#include "engine/modules/EmbeddingNode.h"
#include "engine/modules/FilterBankAnalysisNode.h"
#include "engine/modules/FilterBankSynthesisNode.h"
#include "engine/modules/GluNode.h"
#include "engine/modules/GruNode.h"
#include "engine/modules/LayerNormNode.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/LogSoftmaxNode.h"
#include "engine/modules/RecursiveFilterNode.h"
#include "engine/modules/ScaleShiftNode.h"
#include "engine/modules/StftNode.h"
#include "engine/modules/TransposedConvNode.h"

namespace morvanta::test {
namespace {

// Builds a convolution with one out x in matrix per tap, followed by the bias vector if there is
// one. The bias must come last, since children are told apart by position.
std::unique_ptr<LayerNode> matrixConv(Weights& w, ConvConfig config, int in, int out, bool bias) {
  auto node = std::make_unique<ConvNode>(w.backend(), config, ConvNode::kMatrixTaps);
  for (int t = 0; t < config.kernelLength; ++t) node->children.push_back(w.matrix(out, in));
  if (bias) node->children.push_back(w.vector(out));
  if (!node->bindChildren()) return nullptr;
  return node;
}

// Builds the per-channel form, where a tap is a vector with one weight per channel. Input and
// output therefore share the width config.channels, which has to equal the width given in the
// table entry.
std::unique_ptr<LayerNode> channelConv(Weights& w, ConvConfig config, bool bias) {
  auto node = std::make_unique<ConvNode>(w.backend(), config, ConvNode::kVectorTaps);
  for (int t = 0; t < config.kernelLength; ++t) node->children.push_back(w.vector(config.channels));
  if (bias) node->children.push_back(w.vector(config.channels));
  if (!node->bindChildren()) return nullptr;
  return node;
}

// Uses the same child layout as matrixConv, but always with a bias.
std::unique_ptr<LayerNode> transposedConv(Weights& w, ConvConfig config, int in, int out) {
  auto node = std::make_unique<TransposedConvNode>(w.backend(), config);
  for (int t = 0; t < config.kernelLength; ++t) node->children.push_back(w.matrix(out, in));
  node->children.push_back(w.vector(out));
  if (!node->bindChildren()) return nullptr;
  return node;
}

// Builds a GRU from six pairs of matrix and vector. It returns the concrete type, and the
// two-direction case attaches two of these as children.
std::unique_ptr<GruNode> gru(Weights& w, int in, int hidden) {
  auto node = std::make_unique<GruNode>(w.backend());
  for (int g = 0; g < 6; ++g) {
    // The first three matrices map the input to the hidden size, and the last three map the hidden
    // state to itself. For in = 5 and hidden = 7 they are 7 x 5 and 7 x 7. The narrow range of
    // -0.5 to 0.5 keeps the weights small.
    node->children.push_back(w.matrix(hidden, g < 3 ? in : hidden, -0.5f, 0.5f));
    node->children.push_back(w.vector(hidden, -0.5f, 0.5f));
  }
  if (!node->bindChildren()) return nullptr;
  return node;
}

// The taps go into a group node of their own, with the scale and the bias beside it, so the node
// has three children however many taps there are.
std::unique_ptr<LayerNode> depthwise(Weights& w, int taps, int width) {
  auto node = std::make_unique<DepthwiseFrameConvNode>(w.backend());
  std::vector<std::unique_ptr<GraphNode>> tapNodes;
  for (int t = 0; t < taps; ++t) tapNodes.push_back(w.vector(width));
  if (!attach(*node, nodes(w.group(std::move(tapNodes)), w.vector(width), w.vector(width)))) return nullptr;
  return node;
}

// Serves both bank types, since each takes one vector of equal length per band. An analysis bank
// reads frames of width 1, while a synthesis bank reads frames as wide as its number of bands, so
// the width in the table entry differs.
template <typename Bank>
std::unique_ptr<LayerNode> filterBank(Weights& w, int bands, int length) {
  auto node = std::make_unique<Bank>(w.backend());
  for (int j = 0; j < bands; ++j) node->children.push_back(w.vector(length));
  if (!node->bindChildren()) return nullptr;
  return node;
}

}  // namespace

std::vector<StreamCase> streamingCases() {
  std::vector<StreamCase> list;
  // Shared by the matrix convolutions, which have 5 inputs, 4 outputs and a bias. The inner lambda
  // copies config because the builder runs after this function has returned; the list is only used
  // right here, so a reference is enough.
  auto conv = [&list](std::string name, ConvConfig config, bool held) {
    list.push_back({name, 5, 41, 6, held, [config](Weights& w) { return matrixConv(w, config, 5, 4, true); }});
  };
  // The numbers follow the order kernel, stride, padding, dilation, channels, so K3S2D2P2 is {3,
  // 2, 2, 2, 1}. The held flag is true in this table for the stride-1 convolutions and the
  // depthwise filters, and false for the rest.
  conv("ConvK3D2", {3, 1, 0, 2, 1}, true);
  conv("ConvK3S2D2P2", {3, 2, 2, 2, 1}, false);
  conv("ConvK2S3P1", {2, 3, 1, 1, 1}, false);
  conv("ConvK1S3", {1, 3, 0, 1, 1}, false);  // stride beyond the window
  list.push_back({"PerChannelK3S2D2P1", 6, 37, 5, false, [](Weights& w) {
                    return channelConv(w, {3, 2, 1, 2, 6}, true);
                  }});
  list.push_back({"PerChannelK4", 6, 30, 4, true, [](Weights& w) { return channelConv(w, {4, 1, 0, 1, 6}, false); }});
  list.push_back({"TransposedK3S2", 4, 23, 5, false, [](Weights& w) {
                    return transposedConv(w, {3, 2, 0, 1, 1}, 4, 3);
                  }});
  list.push_back({"TransposedK4S2D2", 4, 23, 5, false, [](Weights& w) {
                    return transposedConv(w, {4, 2, 0, 2, 1}, 4, 3);
                  }});
  // The stride of 5 is larger than the kernel of 2, so neighbouring input frames do not overlap in
  // the output.
  list.push_back({"TransposedK2S5", 4, 17, 4, false, [](Weights& w) {
                    return transposedConv(w, {2, 5, 0, 1, 1}, 4, 3);
                  }});
  list.push_back({"Gru", 5, 33, 5, false, [](Weights& w) -> std::unique_ptr<LayerNode> { return gru(w, 5, 7); }});
  // The return type is spelled out because the two return statements, nullptr and a pointer to the
  // derived class, would not deduce to one type. The hidden sizes 6 and 4 differ, so mixing up the
  // two directions would show.
  list.push_back({"BidirectionalGru", 5, 29, 5, false, [](Weights& w) -> std::unique_ptr<LayerNode> {
                    auto node = std::make_unique<BidirectionalGruNode>(w.backend());
                    if (!attach(*node, nodes(gru(w, 5, 6), gru(w, 5, 4)))) return nullptr;
                    return node;
                  }});
  // Even and odd tap counts are both present because an even K needs one more frame after the
  // current one than before it. A single tap needs neither.
  list.push_back({"DepthwiseK4", 6, 31, 5, true, [](Weights& w) { return depthwise(w, 4, 6); }});
  list.push_back({"DepthwiseK3", 6, 31, 5, true, [](Weights& w) { return depthwise(w, 3, 6); }});
  list.push_back({"DepthwiseK1", 6, 17, 3, true, [](Weights& w) { return depthwise(w, 1, 6); }});
  list.push_back(
      {"AnalysisK4D16", 1, 203, 23, false, [](Weights& w) { return filterBank<FilterBankAnalysisNode>(w, 4, 16); }});
  list.push_back(
      {"AnalysisK3D31", 1, 1500, 97, false, [](Weights& w) { return filterBank<FilterBankAnalysisNode>(w, 3, 31); }});
  // Filters of 600 samples are longer than the 512-slot ring that a 31-sample filter gets, so
  // these entries exercise a larger buffer.
  list.push_back({"AnalysisK8D600", 1, 2100, 131, false,
                  [](Weights& w) { return filterBank<FilterBankAnalysisNode>(w, 8, 600); }});
  list.push_back(
      {"SynthesisK4D16", 4, 61, 7, false, [](Weights& w) { return filterBank<FilterBankSynthesisNode>(w, 4, 16); }});
  list.push_back({"SynthesisK8D600", 8, 170, 11, false,
                  [](Weights& w) { return filterBank<FilterBankSynthesisNode>(w, 8, 600); }});
  // Four coefficients feed back three past outputs with the signs reversed: y = 0.7 x + 0.5 y1 -
  // 0.25 y2 + 0.1 y3, where y1 is the latest.
  list.push_back({"Recursive", 1, 300, 17, false, [](Weights& w) -> std::unique_ptr<LayerNode> {
                    auto node = std::make_unique<RecursiveFilterNode>(w.backend(), 0.7f);
                    if (!attach(*node, nodes(w.vectorOf({1.0f, -0.5f, 0.25f, -0.1f})))) return nullptr;
                    return node;
                  }});
  return list;
}

std::vector<StreamCase> frameByFrameCases() {
  std::vector<StreamCase> list;
  // For layers that need no weights: the maker gets only the backend, and the weight source is
  // used just to reach it. The maker is copied into the builder, which outlives this call.
  auto plain = [&list](std::string name, int width, std::function<std::unique_ptr<LayerNode>(ComputeBackend*)> make) {
    list.push_back({name, width, 9, 3, false, [make](Weights& w) { return make(w.backend()); }});
  };
  plain("Relu", 5, [](ComputeBackend* b) { return std::make_unique<ReluNode>(b); });
  plain("Tanh", 5, [](ComputeBackend* b) { return std::make_unique<TanhNode>(b); });
  plain("Sigmoid", 5, [](ComputeBackend* b) { return std::make_unique<SigmoidNode>(b); });
  plain("LeakyRelu", 5, [](ComputeBackend* b) { return std::make_unique<LeakyReluNode>(b, 0.2f); });
  plain("Elu", 5, [](ComputeBackend* b) { return std::make_unique<EluNode>(b, 0.4f); });
  plain("Identity", 5, [](ComputeBackend* b) { return std::make_unique<IdentityNode>(b); });
  plain("Silu", 5, [](ComputeBackend* b) { return std::make_unique<SiluNode>(b); });
  plain("Gelu", 5, [](ComputeBackend* b) { return std::make_unique<GeluNode>(b); });
  plain("LogSoftmax", 5, [](ComputeBackend* b) { return std::make_unique<LogSoftmaxNode>(b); });
  // The width is 6, not 5, because a gated linear unit splits its input into two equal halves.
  plain("Glu", 6, [](ComputeBackend* b) { return std::make_unique<GluNode>(b); });
  plain("LayerNorm", 5, [](ComputeBackend* b) {
    auto node = std::make_unique<LayerNormNode>(b, NormConfig{1e-3f, false});
    // Bound with no children at all, which goes with the false in its configuration. The affine
    // entry further down passes true and attaches two vectors.
    node->bindChildren();
    return node;
  });
  // For layers with weights. The builder is stored unchanged and does its own binding; the stream
  // figures are the same as in plain.
  auto bound = [&list](std::string name, int width, Builder build) {
    list.push_back({name, width, 9, 3, false, build});
  };
  bound("Linear", 5, [](Weights& w) -> std::unique_ptr<LayerNode> {
    auto node = std::make_unique<LinearNode>(w.backend());
    // The matrix has 4 rows and 5 columns, so frames of width 5 come out with width 4, and the
    // bias follows the output width.
    if (!attach(*node, nodes(w.matrix(4, 5), w.vector(4)))) return nullptr;
    return node;
  });
  bound("ScaleShift", 5, [](Weights& w) -> std::unique_ptr<LayerNode> {
    auto node = std::make_unique<ScaleShiftNode>(w.backend());
    if (!attach(*node, nodes(w.vector(5), w.vector(5)))) return nullptr;
    return node;
  });
  bound("Embedding", 2, [](Weights& w) -> std::unique_ptr<LayerNode> {
    auto node = std::make_unique<EmbeddingNode>(w.backend());
    if (!attach(*node, nodes(w.matrix(3, 4)))) return nullptr;
    return node;
  });
  bound("AffineLayerNorm", 5, [](Weights& w) -> std::unique_ptr<LayerNode> {
    auto node = std::make_unique<LayerNormNode>(w.backend(), NormConfig{0.0f, true});
    if (!attach(*node, nodes(w.vector(5), w.vector(5)))) return nullptr;
    return node;
  });
  bound("BlockNorm", 5, [](Weights& w) -> std::unique_ptr<LayerNode> {
    auto node = std::make_unique<BlockNormNode>(w.backend(), NormConfig{0.01f, true});
    // The parameters are matrices and not vectors as in the layer norm: 9 rows by 5 columns, the
    // same 9 and 5 that the table entry carries. Change them together.
    if (!attach(*node, nodes(w.matrix(9, 5), w.matrix(9, 5)))) return nullptr;
    return node;
  });
  bound("AdaptiveLogSoftmax", 5, [](Weights& w) -> std::unique_ptr<LayerNode> {
    // The 9 classes are cut at 3 and 6. The head scores the first 3 classes plus one entry for
    // each of the 2 tail groups, 5 outputs in all, and each tail scores its own 3 classes.
    auto node = std::make_unique<AdaptiveLogSoftmaxNode>(w.backend(), 9, std::vector<int>{3, 6, 9});
    auto head = std::make_unique<LinearNode>(w.backend());
    auto first = std::make_unique<LinearNode>(w.backend());
    auto second = std::make_unique<LinearNode>(w.backend());
    // The inner layers get their weights before they are moved into the outer node, whose own
    // binding then finds finished children. They also show that a linear layer binds without a
    // bias.
    if (!attach(*head, nodes(w.matrix(5, 5))) || !attach(*first, nodes(w.matrix(3, 5))) ||
        !attach(*second, nodes(w.matrix(3, 5))))
      return nullptr;
    if (!attach(*node, nodes(std::move(head), w.group(nodes(std::move(first), std::move(second)))))) return nullptr;
    return node;
  });
  return list;
}

}  // namespace morvanta::test
