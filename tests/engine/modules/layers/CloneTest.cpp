// Every layer class clones: the copy has the same class and configuration,
// starts at the beginning of a stream, binds through the clone helper and
// computes the same frames, also once the source is gone and when it is
// made for another store filled in the same order.

#include <gtest/gtest.h>

#include <typeinfo>

#include "LayerCases.h"

namespace morvanta {
namespace {

using namespace test;

std::vector<StreamCase> allCases() {
  std::vector<StreamCase> list = streamingCases();
  for (StreamCase& c : frameByFrameCases()) list.push_back(std::move(c));
  return list;
}

class Clones : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Clones, ACloneComputesTheSameFramesFromAFreshStart) {
  const StreamCase& c = GetParam();
  PortableBackend backend, other;
  Weights weights(&backend, 5);
  std::unique_ptr<LayerNode> source = c.build(weights);
  ASSERT_NE(source, nullptr);
  std::mt19937 random(77);
  const Frames stream = randomFrames(random, c.frames, c.width);
  const Frames expected = runStream(*source, stream, oneBlock(c.frames), &backend);

  // Leave the source in the middle of a stream: the clone must not inherit that state.
  source->reset();
  TensorList partial = listOf(&backend, Frames(stream.begin(), stream.begin() + c.frames / 2)), scratch;
  source->process(scratch, partial);

  std::unique_ptr<GraphNode> copy = source->clone(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(typeid(*copy), typeid(*source));
  EXPECT_EQ(copy->context(), &backend);
  auto* layer = dynamic_cast<LayerNode*>(copy.get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->latency(), source->latency());
  EXPECT_EQ(layer->strideNumerator(), source->strideNumerator());
  EXPECT_EQ(layer->strideDenominator(), source->strideDenominator());
  EXPECT_EQ(layer->processesInPlace(), source->processesInPlace());

  TensorList input = listOf(&backend, stream, true), output;
  layer->process(output, input);  // no reset: a clone starts fresh by itself
  EXPECT_EQ(framesOf(output), expected);

  source.reset();
  EXPECT_EQ(runStream(*layer, stream, oneBlock(c.frames), &backend), expected);

  // For another store filled in the same order, the copy computes on that store's tensors.
  Weights twin(&other, 5);
  std::unique_ptr<LayerNode> twinSource = c.build(twin);
  Weights again(&backend, 5);
  std::unique_ptr<LayerNode> original = c.build(again);
  std::unique_ptr<GraphNode> moved = original->clone(&twin.store());
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->context(), &other);
  EXPECT_EQ(runStream(dynamic_cast<LayerNode&>(*moved), stream, oneBlock(c.frames), &other), expected);
}

INSTANTIATE_TEST_SUITE_P(Layers, Clones, ::testing::ValuesIn(allCases()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace morvanta
