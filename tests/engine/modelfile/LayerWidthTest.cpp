#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/modelwriter/OperatorBuilders.h"
#include "engine/modules/LayerNode.h"
#include "engine/ops/BuiltinOps.h"
#include "support/ModelFixtures.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

constexpr int kAny = LayerNode::kAnyWidth;
constexpr int kRefused = LayerNode::kRefusedWidth;

struct WidthCase {
  std::string name;
  NodeSpec layer;
  // (input width, the answer of widthAfter) pairs.
  std::vector<std::pair<int, int>> answers;
};

// What a loaded layer answers about the frames it is fed, alone and inside
// the containers that combine the answers of their layers.
TEST(LayerWidths, LoadedLayersSayWhatTheyTakeAndMake) {
  test::ModelFixtures f;
  build::Conv pairs;
  pairs.kernelLength = 2;
  pairs.stride = 2;
  const std::vector<WidthCase> cases = {
      {"linear", f.linear(3, 2), {{3, 2}, {4, kRefused}, {kAny, 2}}},
      {"activation", build::tanh(), {{9, 9}, {kAny, kAny}}},
      {"empty chain", build::sequential({}), {{7, 7}, {kAny, kAny}}},
      {"chain ending in a linear layer", build::sequential({build::identity(), f.linear(3, 2)}),
       {{3, 2}, {5, kRefused}, {kAny, 2}}},
      {"chain whose layers do not fit", build::sequential({f.linear(3, 2), f.linear(3, 1)}),
       {{3, kRefused}, {kAny, kRefused}}},
      {"gated linear unit", build::glu(), {{6, 3}, {kAny, kAny}}},
      {"layer norm", build::layerNorm(1e-5f), {{5, 5}}},
      {"gru", f.gru(3, 4), {{3, 4}, {2, kRefused}}},
      {"frame convolution", build::convMatrix(pairs, {f.matrix(2, 1), f.matrix(2, 1)}), {{1, 2}, {2, kRefused}}},
      {"branch sum", build::branchSum(1, 1, f.linear(3, 2), f.linear(3, 4)), {{3, 4}, {2, kRefused}}},
      {"branch sum of branches that take other widths", build::branchSum(1, 1, f.linear(3, 2), f.linear(2, 4)),
       {{3, kRefused}, {2, kRefused}}},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ModelLoader loader;
    registerBuiltinOps(loader.registry());
    std::unique_ptr<GraphNode> node = loader.load(c.layer);
    auto* layer = dynamic_cast<LayerNode*>(node.get());
    ASSERT_NE(layer, nullptr);
    for (const auto& [in, out] : c.answers) EXPECT_EQ(layer->widthAfter(in), out) << "fed " << in;
    EXPECT_EQ(layer->widthAfter(kRefused), kRefused);
  }
}

// The residual heads run their three trunk layers in turn and every head on
// the third's frames: a layer that cannot take what the one before makes
// fails the bind.
TEST(LayerWidths, ResidualHeadsRefuseATrunkOrHeadThatDoesNotFit) {
  test::ModelFixtures f;
  const auto heads = [&](int trunkOut, int headIn) {
    build::Specs pairs;
    pairs.push_back(build::headPair(build::identity(), f.linear(headIn, 2)));
    return build::residualHeads(1, build::outputSpec(3, 2, f.standard(3)), build::identity(), f.linear(3, 3),
                                f.linear(3, trunkOut), std::move(pairs));
  };
  for (const auto& [trunkOut, headIn, binds] :
       {std::tuple{3, 3, true}, std::tuple{4, 3, false}, std::tuple{3, 4, false}}) {
    SCOPED_TRACE(std::to_string(trunkOut) + " " + std::to_string(headIn));
    test::ModelLoader loader;
    registerBuiltinOps(loader.registry());
    DeserializeError error;
    EXPECT_EQ(loader.load(heads(trunkOut, headIn), &error) != nullptr, binds) << error.message();
    if (!binds) {
      EXPECT_EQ(error.code, DeserializeErrorCode::kBindFailed);
    }
  }
}

}  // namespace
}  // namespace morvanta
