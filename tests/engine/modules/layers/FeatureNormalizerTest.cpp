/*
 * Checks how feature normalizers map a value into a target range and back, one value at a time and
 * over whole tensors and lists. The fixture supplies a backend and a weight source, and its helper
 * builds a min-max node whose children are the lower bounds, the upper bounds and the target
 * range, in that order. The tests compare results with numbers worked out by hand, or attach
 * malformed child lists and expect binding to fail. A node must be bound before its mapping is
 * used.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/modules/EmptyNode.h"
#include "engine/modules/MinMaxNormalizer.h"
#include "engine/modules/NormalizerRefNode.h"
#include "engine/modules/StandardNormalizer.h"
#include "support/LayerTestKit.h"

namespace morvanta {
namespace {

using namespace test;

class Normalizers : public ::testing::Test {
 protected:
  // Declared before w, which is constructed with its address.
  PortableBackend backend;
  Weights w{&backend};

  std::unique_ptr<MinMaxNormalizer> minMax(std::unique_ptr<GraphNode> lo, std::unique_ptr<GraphNode> hi,
                                           std::vector<float> range) {
    auto node = std::make_unique<MinMaxNormalizer>(&backend);
    // A failed bind is only recorded here, and the node is returned all the same, so later
    // expectations in the test may fail as well.
    EXPECT_TRUE(attach(*node, nodes(std::move(lo), std::move(hi), w.vectorOf(range))));
    return node;
  }
};

TEST_F(Normalizers, MinMaxMapsOntoTheTargetRangeAndBack) {
  auto node = minMax(w.vectorOf({0.0f, -2.0f}), w.vectorOf({10.0f, 2.0f}), {-1.0f, 1.0f});
  EXPECT_EQ(node->featureCount(), 2);
  // The divisor is max - min + 0.00001, so the midpoint gives 2 x 5 / 10.00001 - 1, about
  // -0.000001 and not exactly 0. The tolerances here leave room for that.
  EXPECT_NEAR(node->normalize(0, 5.0f, false), 0.0f, 1e-5);
  EXPECT_NEAR(node->normalize(1, 2.0f, false), 1.0f, 1e-5);
  for (float x : {-3.0f, 0.5f, 7.0f}) EXPECT_NEAR(node->denormalize(0, node->normalize(0, x, false)), x, 1e-4);

  // Clamping limits a to [-1, 1]: far above max gives hi, far below min gives lo - (hi - lo).
  auto unit = minMax(w.vectorOf({0.0f}), w.vectorOf({1.0f}), {2.0f, 5.0f});
  EXPECT_EQ(unit->normalize(0, 1e6f, true), 5.0f);
  EXPECT_EQ(unit->normalize(0, -1e6f, true), 2.0f - 3.0f);
  EXPECT_GT(unit->normalize(0, 1e6f, false), 1e6f);
}

TEST_F(Normalizers, MinMaxWithEqualBoundsStaysFinite) {
  auto flat = minMax(w.vectorOf({3.0f}), w.vectorOf({3.0f}), {0.0f, 1.0f});
  // Equal bounds leave just the 0.00001 as divisor, so (3.5 - 3) / 0.00001 gives about 50000. The
  // way back multiplies by the bare max - min, here 0, and so returns min.
  const float y = flat->normalize(0, 3.5f, false);
  EXPECT_TRUE(std::isfinite(y));
  EXPECT_NEAR(y, 0.5f / 0.00001f, 1.0f);
  EXPECT_EQ(flat->denormalize(0, 0.7f), 3.0f);
}

TEST_F(Normalizers, MinMaxEmptyBoundsMeanZeroAndOne) {
  auto node = minMax(std::make_unique<EmptyNode>(&backend), std::make_unique<EmptyNode>(&backend), {0.0f, 2.0f});
  EXPECT_EQ(node->featureCount(), 0);
  // With both bounds empty there is no length to index into, so index 7 works although the feature
  // count is 0.
  EXPECT_NEAR(node->normalize(7, 0.5f, false), 2.0f * 0.5f / 1.00001f, 1e-6);
  EXPECT_EQ(node->denormalize(3, 1.0f), 0.5f);
  auto onlyMax = minMax(std::make_unique<EmptyNode>(&backend), w.vectorOf({4.0f, 8.0f}), {0.0f, 1.0f});
  // The one bound that is present sets the feature count. With min taken as 0, 0.5 x (8 - 0) gives
  // 4.
  EXPECT_EQ(onlyMax->featureCount(), 2);
  EXPECT_EQ(onlyMax->denormalize(1, 0.5f), 4.0f);
}

TEST_F(Normalizers, MinMaxBindRejections) {
  // Holds one child list that must fail to bind. The children are move-only, so the table is
  // filled with push_back and the loop takes a non-const reference to move them out.
  struct Case {
    std::string name;
    std::vector<std::unique_ptr<GraphNode>> children;
  };
  std::vector<Case> table;
  table.push_back({"equal range ends", nodes(w.vector(2), w.vector(2), w.vectorOf({1.0f, 1.0f}))});
  table.push_back({"NaN range", nodes(w.vector(2), w.vector(2), w.vectorOf({0.0f, std::nanf("")}))});
  table.push_back({"range of three", nodes(w.vector(2), w.vector(2), w.vectorOf({0, 1, 2}))});
  table.push_back({"empty range", nodes(w.vector(2), w.vector(2), std::make_unique<EmptyNode>(&backend))});
  table.push_back({"unequal bounds", nodes(w.vector(2), w.vector(3), w.vectorOf({0, 1}))});
  table.push_back({"matrix bound", nodes(w.matrix(2, 1), w.vector(2), w.vectorOf({0, 1}))});
  table.push_back({"two children", nodes(w.vector(2), w.vector(2))});
  for (Case& c : table) {
    SCOPED_TRACE(c.name);
    MinMaxNormalizer node(&backend);
    EXPECT_FALSE(attach(node, std::move(c.children)));
  }
  const std::uint32_t word = 0;
  // The third argument counts bytes: the factory refuses four bytes of configuration and accepts
  // none.
  EXPECT_EQ(makeMinMaxNormalizer(&backend, &word, 4, {}), nullptr);
  EXPECT_NE(makeMinMaxNormalizer(&backend, nullptr, 0, {}), nullptr);
}

TEST_F(Normalizers, StandardNormalizerUsesTheInverseWhenGiven) {
  StandardNormalizer two(&backend);
  ASSERT_TRUE(attach(two, nodes(w.vectorOf({1.0f, 2.0f}), w.vectorOf({2.0f, 4.0f}))));
  // (5 - 1) / 2 = 2, and the clamp flag does not cut it to 1 as it would in the min-max node.
  EXPECT_EQ(two.normalize(0, 5.0f, true), 2.0f);
  EXPECT_EQ(two.denormalize(1, 0.5f), 4.0f);
  // The third vector multiplies, even when it is not the reciprocal of the deviation.
  StandardNormalizer three(&backend);
  ASSERT_TRUE(attach(three, nodes(w.vectorOf({1.0f}), w.vectorOf({2.0f}), w.vectorOf({3.0f}))));
  EXPECT_EQ(three.normalize(0, 5.0f, false), 12.0f);
  // The way back still uses the deviation, 1 x 2 + 1 = 3, so with this third vector the two
  // directions are not inverses.
  EXPECT_EQ(three.denormalize(0, 1.0f), 3.0f);
  EXPECT_EQ(three.featureCount(), 1);

  auto copy = three.clone(nullptr);
  ASSERT_NE(copy, nullptr);
  auto* twin = dynamic_cast<FeatureNormalizer*>(copy.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->normalize(0, 5.0f, false), 12.0f);

  StandardNormalizer unequal(&backend);
  EXPECT_FALSE(attach(unequal, nodes(w.vector(2), w.vector(3))));
  StandardNormalizer wrongInverse(&backend);
  EXPECT_FALSE(attach(wrongInverse, nodes(w.vector(2), w.vector(2), w.vector(1))));
  StandardNormalizer one(&backend);
  EXPECT_FALSE(attach(one, nodes(w.vector(2))));
}

TEST_F(Normalizers, TensorAndListForms) {
  auto node = minMax(w.vectorOf({0, 0, 0}), w.vectorOf({1, 2, 4}), {0.0f, 1.0f});
  TensorList input = listOf(&backend, {{1.0f, 1.0f, 1.0f}, {0.5f, 2.0f, 8.0f}}, true), output;

  // A shorter output processes only its own length.
  auto shorter = backend.createVector(2, true);
  // Feature 1 has bounds 0 and 2, so 1 maps to 0.5. The third input value has no place in the
  // output and is left out.
  node->normalizeTensor(*shorter, input[0], false);
  EXPECT_NEAR(shorter->get(1), 0.5f, 1e-5);

  node->normalizeList(output, input, true);
  ASSERT_EQ(output.size(), 2u);
  EXPECT_TRUE(output.endOfStream);
  EXPECT_NEAR(output[1].get(0), 0.5f, 1e-5);
  EXPECT_EQ(output[1].get(2), 1.0f);  // clamped
  TensorList back;
  node->denormalizeList(back, output);
  EXPECT_NEAR(back[0].get(2), 1.0f, 1e-4);
  EXPECT_TRUE(back.endOfStream);

  TensorList empty;
  // The output still holds two frames and a set end flag from the call above, so this shows that
  // both are replaced, not kept.
  node->normalizeList(output, empty, false);
  EXPECT_TRUE(output.empty());
  EXPECT_FALSE(output.endOfStream);
}

TEST_F(Normalizers, ReferenceNodeExposesItsChild) {
  NormalizerRefNode ref(&backend);
  auto child = minMax(w.vector(2), w.vector(2), {0.0f, 1.0f});
  // Taken before the move, so that the next check can show the reference node hands out the
  // attached child itself and not a copy.
  FeatureNormalizer* expected = child.get();
  ASSERT_TRUE(attach(ref, nodes(std::move(child))));
  EXPECT_EQ(ref.normalizer(), expected);
  NormalizerRefNode wrong(&backend);
  EXPECT_FALSE(attach(wrong, nodes(w.vector(2))));
  EXPECT_EQ(wrong.normalizer(), nullptr);
  NormalizerRefNode none(&backend);
  EXPECT_FALSE(none.bindChildren());

  // Found among children by a cross cast from GraphNode.
  auto copy = ref.clone(nullptr);
  ASSERT_NE(copy, nullptr);
  auto* twin = dynamic_cast<NormalizerRefNode&>(*copy).normalizer();
  ASSERT_NE(twin, nullptr);
  // The clone must own a separate child, yet give exactly the same values.
  EXPECT_NE(twin, expected);
  EXPECT_EQ(twin->normalize(1, 0.3f, false), expected->normalize(1, 0.3f, false));
}

}  // namespace
}  // namespace morvanta
