// Convolution with packed weights (tap mode 1), which the portable back end offers
// with its packed-weights option.

#include <gtest/gtest.h>

#include "engine/modules/ConvNode.h"
#include "engine/tensor/WeightTensor.h"
#include "support/LayerTestKit.h"

namespace morvanta {
namespace {

using namespace test;

std::unique_ptr<ConvNode> build(Weights& w, ConvConfig config, int in, int out) {
  auto node = std::make_unique<ConvNode>(w.backend(), config, ConvNode::kMatrixTaps);
  for (int t = 0; t < config.kernelLength; ++t) node->children.push_back(w.matrix(out, in));
  node->children.push_back(w.vector(out));
  EXPECT_TRUE(node->bindChildren());
  return node;
}

TEST(PackedConv, PackedWeightsGiveTheMatrixTapResult) {
  CountingBackend packed(BackendKind::kPacked);
  PortableBackend scalar;
  std::mt19937 random(3);
  for (const ConvConfig config : {ConvConfig{3, 1, 0, 2, 1}, ConvConfig{4, 2, 3, 1, 1}, ConvConfig{2, 3, 1, 3, 1}}) {
    // The same seed fills both stores alike.
    Weights a(&packed, 41), b(&scalar, 41);
    auto fast = build(a, config, 37, 20);
    auto reference = build(b, config, 37, 20);
    ASSERT_NE(fast->packedWeights(), nullptr) << "the packed back end offers packed weights";
    EXPECT_EQ(fast->tapMode(), ConvNode::kPackedTaps);
    EXPECT_EQ(reference->tapMode(), ConvNode::kMatrixTaps);
    const Frames stream = randomFrames(random, 45, 37);
    const Frames expected = runStream(*reference, stream, oneBlock(45), &scalar);
    EXPECT_LE(maxRelativeDifference(runStream(*fast, stream, oneBlock(45), &packed), expected), 1e-5);
  }
}

TEST(PackedConv, AClonePacksNothingAndOutlivesItsSource) {
  CountingBackend backend(BackendKind::kPacked);
  Weights w(&backend, 8);
  auto source = build(w, {3, 2, 1, 1, 1}, 19, 17);
  ASSERT_NE(source->packedWeights(), nullptr);
  EXPECT_EQ(backend.packRequests, 1);
  std::mt19937 random(4);
  const Frames stream = randomFrames(random, 30, 19);
  const Frames expected = runStream(*source, stream, oneBlock(30), &backend);

  std::unique_ptr<GraphNode> copy = source->clone(nullptr);
  ASSERT_NE(copy, nullptr);
  auto& clone = dynamic_cast<ConvNode&>(*copy);
  EXPECT_EQ(clone.tapMode(), ConvNode::kPackedTaps);
  EXPECT_EQ(clone.packedWeights(), source->packedWeights());
  EXPECT_EQ(backend.packRequests, 1);
  // A second bind of the clone keeps the shared weights.
  EXPECT_TRUE(clone.bindChildren());
  EXPECT_EQ(backend.packRequests, 1);
  EXPECT_EQ(w.store().tensorCount(), 4u);

  source.reset();  // the clone shares ownership of the packed weights
  EXPECT_EQ(runStream(clone, stream, oneBlock(30), &backend), expected);
}

TEST(PackedConv, ACloneForAnotherBackEndPacksThereOrMultipliesTapByTap) {
  CountingBackend backend(BackendKind::kPacked);
  Weights w(&backend, 8);
  auto source = build(w, {2, 1, 0, 1, 1}, 9, 5);
  ASSERT_NE(source->packedWeights(), nullptr);
  std::mt19937 random(5);
  const Frames stream = randomFrames(random, 20, 9);
  const Frames expected = runStream(*source, stream, oneBlock(20), &backend);

  CountingBackend scalar(BackendKind::kScalar);
  Weights scalarTwin(&scalar, 8);
  build(scalarTwin, {2, 1, 0, 1, 1}, 9, 5);
  auto onScalar = source->clone(&scalarTwin.store());
  ASSERT_NE(onScalar, nullptr);
  EXPECT_EQ(dynamic_cast<ConvNode&>(*onScalar).tapMode(), ConvNode::kMatrixTaps);
  EXPECT_LE(
      maxRelativeDifference(runStream(dynamic_cast<ConvNode&>(*onScalar), stream, oneBlock(20), &scalar), expected),
      1e-5);

  CountingBackend otherPacked(BackendKind::kPacked);
  Weights packedTwin(&otherPacked, 8);
  build(packedTwin, {2, 1, 0, 1, 1}, 9, 5);
  const int before = otherPacked.packRequests;
  auto onPacked = source->clone(&packedTwin.store());
  ASSERT_NE(onPacked, nullptr);
  auto& repacked = dynamic_cast<ConvNode&>(*onPacked);
  EXPECT_EQ(otherPacked.packRequests, before + 1);
  EXPECT_EQ(repacked.tapMode(), ConvNode::kPackedTaps);
  EXPECT_NE(repacked.packedWeights(), source->packedWeights());
  EXPECT_LE(maxRelativeDifference(runStream(repacked, stream, oneBlock(20), &otherPacked), expected), 1e-6);
}

}  // namespace
}  // namespace morvanta
