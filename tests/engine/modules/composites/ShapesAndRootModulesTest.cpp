/*
 * Builds node specs with the model writer's builders, loads them through ModelLoader and checks
 * what the loaded nodes compute or that the load is refused. A refused load gives a null pointer,
 * so the rejection checks compare with nullptr and the value checks stop at ASSERT_NE before they
 * use a node. The root module tests take a whole model from the fixture and look up or alter its
 * parts. The per-tensor test needs no loader and hands tensor lists straight to applyPerTensor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modules/GruCellDecoder.h"
#include "engine/modules/LinearMapNode.h"
#include "engine/modules/ModelNetworkModule.h"
#include "engine/modules/ModelRootModule.h"
#include "engine/modules/NetworkInputModule.h"
#include "engine/modules/PerTensor.h"
#include "engine/modules/ShapeFunctionNodes.h"
#include "engine/modules/TokenTableGroup.h"
#include "engine/modules/TokenTableNode.h"
#include "support/LayerTestKit.h"
#include "support/ModelFixtures.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using test::ModelFixtures;
using test::ModelLoader;

TEST(LinearMap, InPlaceEqualsOutOfPlace) {
  ModelFixtures f;
  ModelLoader loader;
  auto map = loader.loadAs<LinearMapNode>(
      build::linearMap(build::ownedMatrix(f.weights(4, 4)), build::ownedMatrix(f.weights(2, 3))));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->secondMatrix()->rows(), 2);
  auto x = loader.backend()->createVector(4, false), y = loader.backend()->createVector(4, false);
  for (int i = 0; i < 4; ++i) x->set(i, 0.25f * i - 0.4f);
  map->apply(*y, *x);
  // The call with a separate output has to come first, because this one overwrites x, the input of
  // both. The comparison is exact, so reading elements that were already overwritten would show.
  map->apply(*x, *x);
  EXPECT_EQ(x->toVector(), y->toVector());
  // Only owned matrices are taken.
  EXPECT_EQ(loader.load(build::linearMap(f.matrix(4, 4), build::ownedMatrix(f.weights(4, 4)))), nullptr);
}

TEST(ShapeFunctions, CosineAndLinearPairValues) {
  ModelLoader loader;
  auto cosine = loader.loadAs<CosineShapeNode>(build::cosineShape(4));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine->valueCount(), 4);
  std::vector<float> values(4);
  // The expected values fit (1 - cos a) / 2 at a = pi/2, pi, 3pi/2 and 2pi, which gives 0.5, 1,
  // 0.5 and 0.
  cosine->evaluate(values, 0.0f);
  EXPECT_NEAR(values[0], 0.5f, 1e-6f);  // angle pi / 2
  EXPECT_NEAR(values[1], 1.0f, 1e-6f);
  EXPECT_NEAR(values[2], 0.5f, 1e-6f);
  EXPECT_NEAR(values[3], 0.0f, 1e-6f);
  EXPECT_EQ(loader.load(build::cosineShape(-1)), nullptr);
  auto pair = loader.loadAs<LinearPairShapeNode>(build::linearPairShape());
  ASSERT_NE(pair, nullptr);
  std::vector<float> three(3);
  pair->evaluate(three, 0.5f);
  EXPECT_EQ(three, (std::vector<float>{0.5f, 0.5f, 0.0f}));
  pair->evaluate(three, 1.0f);
  EXPECT_EQ(three, (std::vector<float>{1.0f, 0.0f, 1.0f}));
}

// The output reveals which method ran: apply scales by 2, while applyFlagged scales by the flag
// itself. With flag 3, {1, 2} becomes {3, 6}, where the plain path gives {2, 4}.
class Doubling : public TensorOperation {
 public:
  void apply(VectorTensor& output, const VectorTensor& input) override { input.scaleTo(output, 2.0f); }
  void applyFlagged(VectorTensor& output, const VectorTensor& input, std::uint8_t flag) override {
    input.scaleTo(output, static_cast<float>(flag));
  }
};

TEST(PerTensor, MapsWholeListsAndEmptiesOnAnEmptyInput) {
  PortableBackend backend;
  Doubling doubling;
  TensorList in = test::listOf(&backend, {{1.0f, 2.0f}, {3.0f, 4.0f}}, true), out;
  applyPerTensor(doubling, out, in);
  EXPECT_EQ(test::framesOf(out), (test::Frames{{2, 4}, {6, 8}}));
  EXPECT_TRUE(out.endOfStream);
  applyPerTensor(doubling, out, in, 3);
  EXPECT_EQ(test::framesOf(out), (test::Frames{{3, 6}, {9, 12}}));
  // This list carries a false end flag, so the true value seen after the call can only be left
  // from the earlier ones: an empty input clears the frames but not the output's flag.
  TensorList empty = test::listOf(&backend, {}, false);
  applyPerTensor(doubling, out, empty);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(out.endOfStream);  // kept
}

TEST(RootModules, NetworkInputMakesItsVectorAndClonesKeepTheWidth) {
  ModelFixtures f;
  ModelLoader loader;
  const NodeSpec spec = f.everyKeyModel();
  auto root = loader.load(spec);
  ASSERT_NE(root, nullptr);
  // Find the first model root among the parts.
  ModelRootModule* model = nullptr;
  for (std::size_t i = 0; i < root->childCount() && model == nullptr; ++i)
    model = dynamic_cast<ModelRootModule*>(root->child(i));
  ASSERT_NE(model, nullptr);
  NetworkInputModule* input = model->network()->input();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->width(), 72);
  EXPECT_EQ(input->inputVector()->size(), 64);
  EXPECT_TRUE(input->enabled());
  auto copy = input->clone(nullptr);
  auto* typed = dynamic_cast<NetworkInputModule*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->width(), 72);
  EXPECT_EQ(typed->count(), input->count());
  // The root's entry vector becomes the network's entry table.
  EXPECT_EQ(model->network()->entryTable(), model->entryVector()->toVector());
  EXPECT_EQ(model->network()->word(5), 3);
}

TEST(RootModules, NetworkChildrenAreCheckedByPosition) {
  ModelFixtures f;
  ModelLoader loader;
  NodeSpec tree = f.everyKeyModel();
  // The model root's network, as the fixture builds it.
  NodeSpec* root = nullptr;
  // There is no break, so the last part with this key would win. The pointer refers into
  // tree.children, which must not grow or shrink while root is in use.
  for (NodeSpec& part : tree.children)
    if (part.key == NodeTypeKey("ModelRootModule/A")) root = &part;
  ASSERT_NE(root, nullptr);
  NodeSpec network = root->children[0];
  // Alone, the root keeps the network's zero table.
  auto single = loader.loadAs<ModelRootModule>(build::modelRoot(network));
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->network()->entryTable(), std::vector<float>(3, 0.0f));
  // Ten children, or another decoder in the eighth place, fail.
  NodeSpec ten = network;
  ten.children.pop_back();
  EXPECT_EQ(loader.load(ten), nullptr);
  NodeSpec otherDecoder = network;
  otherDecoder.children[7] = build::gruCellDecoder(2, 3, 0, f.linear(2, 4), f.linear(3, 9), f.linear(4, 9),
                                                   f.linear(5, 4), build::gaussianSampler(f.linear(3, 4)));
  // The GRU decoder loads by itself, so the failure below comes from its place in the network and
  // not from a faulty node.
  EXPECT_NE(loader.load(otherDecoder.children[7]), nullptr);
  DeserializeError error;
  EXPECT_EQ(loader.load(otherDecoder, &error), nullptr);
  EXPECT_EQ(error.code, DeserializeErrorCode::kBindFailed);
  // The path names the network, which is the root of this load, and not the child at index 7: the
  // parent's bind is what fails.
  EXPECT_EQ(error.path, "root (ModelNetworkModule)");
}

TEST(TableGroup, NeedsAListOfTablesAndAPrimary) {
  ModelLoader loader;
  auto group = loader.loadAs<TokenTableGroup>(build::tokenTableGroup(
      {build::tokenTableA({"a"}, {}, {}), build::tokenTableA({"b"}, {}, {})}, build::tokenTableA({"p"}, {}, {})));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->tables().size(), 2u);
  EXPECT_EQ(group->primary()->tokens, std::vector<std::string>{"p"});
  EXPECT_EQ(loader.load(build::tokenTableGroup({}, build::tokenTableA({"p"}, {}, {}))), nullptr);
  // The primary is valid even with empty lists, as a form A table may be empty, so the string
  // index among the tables is what causes the refusal.
  EXPECT_EQ(loader.load(build::tokenTableGroup({build::stringIndex({})}, build::tokenTableA({}, {}, {}))), nullptr);
}

}  // namespace
}  // namespace morvanta
