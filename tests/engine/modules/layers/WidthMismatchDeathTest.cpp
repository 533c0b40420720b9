// A frame whose width does not fit a layer's weights (which no bind can see)
// ends the process with a message instead of reading out of range.

#include <gtest/gtest.h>

#include <functional>

#include "engine/modules/ConvNode.h"
#include "engine/modules/DepthwiseFrameConvNode.h"
#include "engine/modules/GruNode.h"
#include "engine/modules/LayerNormNode.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ScaleShiftNode.h"
#include "engine/modules/TransposedConvNode.h"
#include "support/LayerTestKit.h"

namespace morvanta {
namespace {

using namespace test;

TEST(WidthMismatchDeathTest, EveryWeightedLayerRefusesAForeignWidth) {
  struct Case {
    std::string name;
    std::function<std::unique_ptr<LayerNode>(Weights&)> build;  // expects frames of 4 values
  };
  const std::vector<Case> table = {
      {"linear",
       [](Weights& w) -> std::unique_ptr<LayerNode> {
         auto node = std::make_unique<LinearNode>(w.backend());
         attach(*node, nodes(w.matrix(3, 4)));
         return node;
       }},
      {"scale-shift",
       [](Weights& w) -> std::unique_ptr<LayerNode> {
         auto node = std::make_unique<ScaleShiftNode>(w.backend());
         attach(*node, nodes(w.vector(4), w.vector(4)));
         return node;
       }},
      {"GRU",
       [](Weights& w) -> std::unique_ptr<LayerNode> {
         auto node = std::make_unique<GruNode>(w.backend());
         for (int g = 0; g < 6; ++g) {
           node->children.push_back(w.matrix(2, g < 3 ? 4 : 2));
           node->children.push_back(w.vector(2));
         }
         node->bindChildren();
         return node;
       }},
      {"convolution",
       [](Weights& w) -> std::unique_ptr<LayerNode> {
         auto node = std::make_unique<ConvNode>(w.backend(), ConvConfig{2, 1, 0, 1, 1}, ConvNode::kMatrixTaps);
         attach(*node, nodes(w.matrix(3, 4), w.matrix(3, 4)));
         return node;
       }},
      {"per-channel convolution",
       [](Weights& w) -> std::unique_ptr<LayerNode> {
         auto node = std::make_unique<ConvNode>(w.backend(), ConvConfig{1, 1, 0, 1, 4}, ConvNode::kVectorTaps);
         attach(*node, nodes(w.vector(4)));
         return node;
       }},
      {"transposed convolution",
       [](Weights& w) -> std::unique_ptr<LayerNode> {
         auto node = std::make_unique<TransposedConvNode>(w.backend(), ConvConfig{2, 2, 0, 1, 1});
         attach(*node, nodes(w.matrix(3, 4), w.matrix(3, 4)));
         return node;
       }},
      {"depthwise",
       [](Weights& w) -> std::unique_ptr<LayerNode> {
         auto node = std::make_unique<DepthwiseFrameConvNode>(w.backend());
         attach(*node, nodes(w.group(nodes(w.vector(4))), w.vector(4), w.vector(4)));
         return node;
       }},
      {"affine layer norm",
       [](Weights& w) -> std::unique_ptr<LayerNode> {
         auto node = std::make_unique<LayerNormNode>(w.backend(), NormConfig{0.0f, true});
         attach(*node, nodes(w.vector(4), w.vector(4)));
         return node;
       }},
  };
  PortableBackend backend;
  Weights w(&backend);
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LayerNode> layer = c.build(w);
    TensorList fits = listOf(&backend, {{1, 2, 3, 4}}), output;
    layer->process(output, fits);
    TensorList narrow = listOf(&backend, {{1, 2, 3}});
    EXPECT_DEATH(layer->process(output, narrow), "does not fit");
  }
}

}  // namespace
}  // namespace morvanta
