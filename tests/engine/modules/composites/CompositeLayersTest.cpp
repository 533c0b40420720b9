/*
 * Checks composite layers on weights small enough to recompute by hand. Specs from the build
 * helpers mostly go through a ModelLoader, whose null result means that the spec was refused; the
 * multi-scale latency test builds its nodes directly. Accepted layers are fed frames as one block,
 * singly or in random pieces. The results are compared with a formula written out in the test or
 * with a one-block run, so a layer has to carry its window over from one call to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modules/ActivationNodes.h"
#include "engine/modules/ConvNode.h"
#include "engine/modules/DelayedSkipLayer.h"
#include "engine/modules/GatedStage.h"
#include "engine/modules/GatedStageStack.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/GruStackModule.h"
#include "engine/modules/HistoryStepLayer.h"
#include "engine/modules/MultiScaleLayer.h"
#include "engine/modules/ProjectionStepLayer.h"
#include "engine/modules/SequentialNode.h"
#include "engine/modules/TransposedConvNode.h"
#include "engine/ops/NodeKeys.h"
#include "support/LayerTestKit.h"
#include "support/ModelFixtures.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using build::Specs;
using test::Frames;
using test::ModelFixtures;
using test::ModelLoader;

NodeSpec matrixOf(int rows, int columns, std::vector<float> values) {
  return build::matrix(DenseWeights{rows, columns, std::move(values)});
}

ParamWriter gatedWords(std::initializer_list<std::int32_t> words) {
  ParamWriter p;
  for (std::int32_t w : words) p.i32(w);
  return p;
}

// The parameter size has to match the key exactly: three, four or five words. They are input
// width, output width, conditioning width, transform flag and priming count. An input or output
// width of zero, or a negative priming count, gives null.
TEST(GatedStage, FactoryFormsAndTheirChecks) {
  ModelLoader loader;
  const auto make = [&](std::string_view key, std::initializer_list<std::int32_t> words, int extraBytes = 0) {
    std::vector<std::uint8_t> block = gatedWords(words).take();
    block.resize(block.size() + static_cast<std::size_t>(extraBytes), 0);
    // The factory gets a word pointer, so the bytes are copied into storage aligned for 32-bit
    // words. The extra element leaves room for an incomplete word: 13 bytes need 13 / 4 + 1 = 4
    // elements.
    std::vector<std::uint32_t> aligned(block.size() / 4 + 1, 0);
    std::memcpy(aligned.data(), block.data(), block.size());
    return invokeNodeFactory(*loader.registry().find(NodeTypeKey(key)), aligned.data(), static_cast<int>(block.size()),
                             {});
  };
  EXPECT_NE(make(keys::kGatedStage12, {4, 2, 0}), nullptr);
  EXPECT_EQ(make(keys::kGatedStage12, {4, 2, 0}, 1), nullptr);
  EXPECT_NE(make(keys::kGatedStage16, {4, 2, 0, 1}), nullptr);
  EXPECT_EQ(make(keys::kGatedStage16, {4, 2, 0}), nullptr);
  EXPECT_NE(make(keys::kGatedStage20, {4, 2, 0, 0, 3}), nullptr);
  EXPECT_EQ(make(keys::kGatedStage20, {4, 2, 0, 0, -1}), nullptr);
  EXPECT_EQ(make(keys::kGatedStage20, {0, 2, 0, 0, 0}), nullptr);
  EXPECT_EQ(make(keys::kGatedStage20, {4, 0, 0, 0, 0}), nullptr);
  EXPECT_EQ(make(keys::kGatedStage12, {4, 0, 0}), nullptr);
}

// A stage needs one child for the main layer, one more when the conditioning width is not zero and
// one more for the transform, in that order. Conditioning 3 with a transform makes three, so two
// are refused.
TEST(GatedStage, ChildCountFollowsConditioningAndTransform) {
  ModelFixtures f;
  ModelLoader loader;
  const auto stage = [&](int conditioning, bool transform, int childCount) {
    Specs children{f.conv(1, 1, 0, 4, 4)};
    if (childCount >= 2)
      children.push_back(transform && conditioning == 0 ? build::scaleShift(f.vector(4), f.vector(4))
                                                        : f.conv(1, 1, 0, 3, 4));
    if (childCount >= 3) children.push_back(build::scaleShift(f.vector(4), f.vector(4)));
    // The builder gets the main layer alone and its child list is then replaced, so that the count
    // can disagree with the words. children[0] has to be read before the list is moved from.
    NodeSpec spec = build::gatedStage(16, build::GatedStageWords{4, 2, conditioning, transform, 0}, children[0]);
    spec.children = std::move(children);
    return loader.load(spec) != nullptr;
  };
  EXPECT_TRUE(stage(0, false, 1));
  EXPECT_FALSE(stage(0, false, 2));
  EXPECT_TRUE(stage(3, false, 2));
  EXPECT_FALSE(stage(3, false, 1));
  EXPECT_TRUE(stage(0, true, 2));
  EXPECT_TRUE(stage(3, true, 3));
  EXPECT_FALSE(stage(3, true, 2));
  // The conditioning layer may not look ahead.
  EXPECT_EQ(loader.load(build::gatedStage(12, {4, 2, 3, false, 0}, f.conv(1, 1, 0, 4, 4), f.conv(2, 1, 0, 3, 4))),
            nullptr);
  // Both convolutions give twice the output width.
  EXPECT_EQ(loader.load(build::gatedStage(12, {4, 2, 0, false, 0}, f.conv(1, 1, 0, 4, 6))), nullptr);
}

// Row 0 of both convolutions feeds the tanh and row 1 the sigmoid, and conditioning frame t joins
// the window that starts at x[t]. For t = 0, a = 0.15 - 1.4 + 0.1 + 0.2 = -0.95 and b = -0.3 -
// 0.175 + 0.2 - 0.1 = -0.375, so the output is about -0.740 x 0.407 = -0.301.
TEST(GatedStage, GatesTheFramesItsMainLayerReleases) {
  ModelLoader loader;
  // Main: kernel 2 over one value to two; conditioning: one value to two.
  NodeSpec main =
      build::convMatrix(build::Conv{2, 1, 0, 1}, {matrixOf(2, 1, {0.5f, -1.0f}), matrixOf(2, 1, {2.0f, 0.25f})},
                        build::vector({0.1f, 0.2f}));
  NodeSpec conditioning = build::convMatrix(build::Conv{1, 1, 0, 1}, {matrixOf(2, 1, {1.0f, -0.5f})});
  auto stage = loader.loadAs<GatedStage>(build::gatedStage(12, {1, 1, 1, false, 0}, main, conditioning));
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->latency(), 1);
  const std::vector<float> x{0.3f, -0.7f, 1.1f, 0.4f};
  const std::vector<float> cond{0.2f, 0.6f, -0.4f};
  const auto expected = [&](std::size_t t) {
    const double a = 0.5 * x[t] + 2.0 * x[t + 1] + 0.1 + cond[t];
    const double b = -1.0 * x[t] + 0.25 * x[t + 1] + 0.2 - 0.5 * cond[t];
    return std::tanh(a) / (1.0 + std::exp(-b));
  };
  stage->reset();
  TensorList out;
  TensorList in = test::listOf(loader.backend(), {{x[0]}, {x[1]}, {x[2]}, {x[3]}});
  TensorList c = test::listOf(loader.backend(), {{cond[0]}, {cond[1]}});
  stage->processConditioned(out, in, c);
  ASSERT_EQ(out.size(), 2u);  // three main frames, two conditioning frames
  for (std::size_t t = 0; t < 2; ++t) EXPECT_NEAR(out[t].get(0), expected(t), 1e-6) << t;
  // No new main frame arrives here. The stage must have kept its third main frame, made from x[2]
  // and x[3], until cond[2] came to pair with it.
  TensorList none = test::listOf(loader.backend(), {});
  TensorList c2 = test::listOf(loader.backend(), {{cond[2]}});
  stage->processConditioned(out, none, c2);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].get(0), expected(2), 1e-6);
}

TEST(GatedStage, PrimingFillsTheMainWindowWithZeroFrames) {
  ModelLoader loader;
  NodeSpec main =
      build::convMatrix(build::Conv{3, 1, 0, 1},
                        {matrixOf(2, 1, {5.0f, 5.0f}), matrixOf(2, 1, {7.0f, 7.0f}), matrixOf(2, 1, {0.5f, -1.5f})},
                        build::vector({0.1f, 0.2f}));
  for (int priming : {2, 70}) {  // 70 frames take two priming blocks
    auto stage = loader.loadAs<GatedStage>(build::gatedStage(20, {1, 1, 0, false, priming}, main));
    ASSERT_NE(stage, nullptr);
    stage->reset();
    TensorList out;
    TensorList in = test::listOf(loader.backend(), {{0.8f}});
    stage->process(out, in);
    ASSERT_EQ(out.size(), 1u) << priming;
    const double a = 0.5 * 0.8 + 0.1, b = -1.5 * 0.8 + 0.2;
    EXPECT_NEAR(out[0].get(0), std::tanh(a) / (1.0 + std::exp(-b)), 1e-6) << priming;
  }
}

// The main path's kernel of 3 holds back two frames, so the skip input has to wait as long. Output
// t is main[t] plus p times x[t], although it comes out when x[t + 2] goes in.
TEST(DelayedSkipLayer, AddsTheSkipOfTheFrameTheMainPathReleases) {
  ModelFixtures f;
  ModelLoader loader;
  const DenseWeights p = f.weights(2, 2);
  auto layer = loader.loadAs<DelayedSkipLayer>(
      build::delayedSkip(build::sequential({f.conv(3, 1, 0, 2, 2)}), build::linear(build::matrix(p))));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->latency(), 2);
  std::mt19937 random(4);
  const Frames x = test::randomFrames(random, 6, 2);
  // The main path alone, from a loader of the same seed: the same weights.
  ModelFixtures same;
  (void)same.weights(2, 2);
  // The discarded 2 x 2 draw above stands where p was drawn, so this convolution takes its weights
  // from the same place in the sequence as the one inside the layer.
  auto mainOnly = loader.loadAs<SequentialNode>(build::sequential({same.conv(3, 1, 0, 2, 2)}));
  const Frames main = test::runStream(*mainOnly, x, test::oneBlock(6), loader.backend());
  ASSERT_EQ(main.size(), 4u);

  layer->reset();
  TensorList out;
  Frames got;
  for (std::size_t t = 0; t < x.size(); ++t) {
    TensorList in = test::listOf(loader.backend(), {x[t]});
    layer->process(out, in);
    EXPECT_EQ(out.size(), t < 2 ? 0u : 1u);
    // The queue grows to 1 and then 2 while the main path is silent. After that each call queues
    // one frame and uses up one, so the length stays at the latency.
    EXPECT_EQ(layer->queuedSkipFrames(), t < 2 ? t + 1 : 2u);
    for (const auto& frame : out.tensors) got.push_back(frame->toVector());
  }
  ASSERT_EQ(got.size(), main.size());
  for (std::size_t t = 0; t < got.size(); ++t)
    for (int r = 0; r < 2; ++r)
      EXPECT_NEAR(got[t][r], main[t][r] + p.at(r, 0) * x[t][0] + p.at(r, 1) * x[t][1], 1e-5) << t;
}

// A transposed convolution that reports a latency, for the latency formula.
class LaggingUpsampler : public TransposedConvNode {
 public:
  LaggingUpsampler(ComputeBackend* context, int latency)
      : TransposedConvNode(context, ConvConfig{2, 2, 0, 1, 1}), latency_(latency) {}
  int latency() const override { return latency_; }

 private:
  int latency_;
};

// A stage's latency counts in its own input frames, so it is multiplied by the strides passed so
// far. With L = 2 and B = 3 the downsamplers cost 2 and 2 x 2 = 4, the middle chain 4 x 3 = 12,
// and the upsamplers 4 x 2 = 8 and 2 x 2 = 4, which makes 30.
TEST(MultiScaleLayer, LatencyScalesEachStageByTheStridesBeforeIt) {
  PortableBackend backend;
  test::Weights w(&backend);
  const int L = 2, B = 3;
  // An unpadded convolution waits for kernel - 1 frames, which is why the calls below pass L + 1
  // and B + 1 to get latencies of L and B.
  const auto conv = [&](int kernel, int stride) {
    auto node = std::make_unique<ConvNode>(&backend, ConvConfig{kernel, stride, 0, 1, 1}, ConvNode::kMatrixTaps);
    for (int t = 0; t < kernel; ++t) node->children.push_back(w.matrix(1, 1));
    EXPECT_TRUE(node->bindChildren());
    return node;
  };
  const auto up = [&] {
    auto node = std::make_unique<LaggingUpsampler>(&backend, L);
    node->children.push_back(w.matrix(1, 1));
    node->children.push_back(w.matrix(1, 1));
    EXPECT_TRUE(node->bindChildren());
    return node;
  };
  const auto chain = [&](std::unique_ptr<GraphNode> member) {
    auto node = std::make_unique<SequentialNode>(&backend);
    if (member) node->children.push_back(std::move(member));
    EXPECT_TRUE(node->bindChildren());
    return node;
  };
  MultiScaleLayer layer(&backend, 1);
  EXPECT_TRUE(test::attach(layer, test::nodes(chain(nullptr), chain(conv(B + 1, 1)), chain(nullptr),
                                              w.group(test::nodes(conv(L + 1, 2), conv(L + 1, 2))),
                                              w.group(test::nodes(up(), up())), std::make_unique<ReluNode>(&backend))));
  EXPECT_EQ(layer.latency(), L + 2 * L + 4 * B + 4 * L + 2 * L);

  // One downsampler has no upsampler to restore its rate, so binding must fail.
  MultiScaleLayer unpaired(&backend, 1);
  EXPECT_FALSE(test::attach(
      unpaired, test::nodes(chain(nullptr), chain(nullptr), chain(nullptr), w.group(test::nodes(conv(2, 2))),
                            w.group({}), std::make_unique<ReluNode>(&backend))));
}

TEST(MultiScaleLayer, DownAndUpAgainWithTheSkipFrames) {
  ModelFixtures f;
  ModelLoader loader;
  // Stride-2 windows of 2 frames, up again by 2: frames come back in pairs.
  auto layer = loader.loadAs<MultiScaleLayer>(build::multiScale(
      2, build::sequential({build::identity()}), build::sequential({build::identity()}),
      build::sequential({build::identity()}), {f.conv(2, 2, 0, 2, 2)},
      {build::transposedConv(build::Conv{2, 2, 0, 1}, {f.matrix(2, 2), f.matrix(2, 2)})}, build::relu()));
  ASSERT_NE(layer, nullptr);
  std::mt19937 random(9);
  const Frames x = test::randomFrames(random, 16, 2);
  // 16 frames make 8 windows, and each comes back as two frames, which restores 16. Random cuts of
  // the input must then give identical values with no tolerance, so a window split between two
  // blocks has to be carried over.
  const Frames once = test::runStream(*layer, x, test::oneBlock(16), loader.backend());
  EXPECT_EQ(once.size(), 16u);
  for (int split = 0; split < 5; ++split)
    EXPECT_EQ(test::runStream(*layer, x, test::randomSplit(random, 16, 5, split % 2 == 0), loader.backend()), once);
}

// Output t is p1 x[t] + p2 x[t - 2]. Frames 0 and 1 have no earlier partner and take the first
// term alone, so nothing is delayed and six frames give six.
TEST(StepLayers, ProjectionAddsTheFrameOneHistoryEarlier) {
  ModelFixtures f;
  ModelLoader loader;
  const DenseWeights p1 = f.weights(3, 2), p2 = f.weights(3, 2);
  auto layer = loader.loadAs<ProjectionStepLayer>(
      build::projectionStep(2, 2, 3, build::linear(build::matrix(p1)), build::linear(build::matrix(p2))));
  ASSERT_NE(layer, nullptr);
  std::mt19937 random(2);
  const Frames x = test::randomFrames(random, 6, 2);
  const Frames y = test::runStream(*layer, x, test::randomSplit(random, 6, 3, false), loader.backend());
  ASSERT_EQ(y.size(), 6u);
  for (std::size_t t = 0; t < 6; ++t)
    for (int r = 0; r < 3; ++r) {
      double expected = p1.at(r, 0) * x[t][0] + p1.at(r, 1) * x[t][1];
      if (t >= 2) expected += p2.at(r, 0) * x[t - 2][0] + p2.at(r, 1) * x[t - 2][1];
      EXPECT_NEAR(y[t][r], expected, 1e-5) << t << " " << r;
    }
}

// Tables of one value per entry: entry e of table k holds e x 10^k.
NodeSpec decimalTable(int k) {
  std::vector<float> values;
  // Each table fills its own decimal digit, so a sum of lookups shows which entry each table gave:
  // 2231 means entry 1 of table 0, 3 of table 1, 2 of table 2 and 2 of table 3. Entries run from 0
  // to 4, so no digit carries.
  for (int e = 0; e < 5; ++e) values.push_back(static_cast<float>(e * std::pow(10.0, k)));
  return build::embedding(matrixOf(1, 5, values));
}

TEST(StepLayers, HistoryStartsAtHalfTheInitialValue) {
  ModelLoader loader;
  auto accumulate = loader.loadAs<HistoryStepLayer>(
      build::historyStep(1, 2, 1, 5, true, {decimalTable(0), decimalTable(1)}, {decimalTable(2), decimalTable(3)}));
  ASSERT_NE(accumulate, nullptr);
  EXPECT_EQ(accumulate->outputWidth(), 1);
  const Frames x{{1.0f, 3.0f}, {4.0f, 0.0f}, {99.0f, std::nanf("")}, {-3.0f, 2.4f}};
  const Frames y = test::runStream(*accumulate, x, test::oneBlock(4), loader.backend());
  ASSERT_EQ(y.size(), 4u);
  EXPECT_EQ(y[0][0], 1 + 30 + 200 + 2000);  // the history starts at 5 / 2 = 2
  EXPECT_EQ(y[1][0], 4 + 0 + 100 + 3000);
  EXPECT_EQ(y[2][0], 4 + 0 + 400 + 0);  // 99 is clamped to the last entry, NaN gives entry 0
  // -3 is clamped to entry 0 and 2.4 truncated to entry 2. The history is the odd frame before: 99
  // gives entry 4 again, here 400, and NaN gives entry 0.
  EXPECT_EQ(y[3][0], 0 + 20 + 400 + 0);

  // Without accumulation each component keeps its own output, the current lookup plus its history
  // lookup, so the width is 2 instead of 1.
  auto separate = loader.loadAs<HistoryStepLayer>(
      build::historyStep(1, 2, 1, -3, false, {decimalTable(0), decimalTable(1)}, {decimalTable(2), decimalTable(3)}));
  ASSERT_NE(separate, nullptr);
  EXPECT_EQ(separate->outputWidth(), 2);
  const Frames z = test::runStream(*separate, {{1.0f, 3.0f}}, test::oneBlock(1), loader.backend());
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0], (std::vector<float>{1 + 0, 30 + 0}));  // -3 / 2 = -1, clamped to entry 0
}

// Each cell after the first reads the stack's input next to the state of the cell before it: 3 + 4
// = 7 for the second and 3 + 5 = 8 for the third. An input of 6 after a state of 4 breaks the
// chain, and an empty stack is refused too.
TEST(Modules, GruStackWidthsMustChain) {
  ModelFixtures f;
  ModelLoader loader;
  auto stack = loader.loadAs<GruStackModule>(build::gruStack(4, {f.gru(3, 4), f.gru(7, 5), f.gru(8, 2)}));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->inputSize(), 3);
  EXPECT_EQ(loader.load(build::gruStack(4, {f.gru(3, 4), f.gru(6, 4)})), nullptr);
  EXPECT_EQ(loader.load(build::gruStack(4, {})), nullptr);
  // The stack steps every cell on the input and the previous cell's state.
  std::vector<std::unique_ptr<VectorTensor>> states;
  // The list holds raw pointers while states keeps ownership, so states must outlive the call to
  // stepAll. The sizes follow the state widths of the three cells in order.
  std::vector<VectorTensor*> list;
  for (int size : {4, 5, 2}) {
    states.push_back(loader.backend()->createVector(size, true));
    list.push_back(states.back().get());
  }
  auto x = loader.backend()->createVector(3, false);
  for (int i = 0; i < 3; ++i) x->set(i, 0.5f * i);
  stack->stepAll(*x, list);
  for (const auto& s : states)
    for (int i = 0; i < s->size(); ++i) EXPECT_NE(s->get(i), 0.0f);
}

// The first stage has a kernel of 2 and the second a kernel of 1, so the stack holds back one
// frame and 10 inputs give 9 outputs. Their results have to stay lined up however the input is
// cut, since the split run must equal the one-block run exactly.
TEST(Modules, GatedStageStackSumsTheSkipsOfEveryStage) {
  ModelFixtures f;
  ModelLoader loader;
  const build::GatedStageWords words{2, 2, 0, false, 0};
  auto stack = loader.loadAs<GatedStageStack>(build::gatedStageStack(
      3, 2, 0,
      {build::gatedStage(12, words, f.conv(2, 1, 0, 2, 4)), build::gatedStage(12, words, f.conv(1, 1, 0, 2, 4))},
      {f.conv(1, 1, 0, 3, 2), f.conv(1, 1, 0, 2, 2)}, {f.conv(1, 1, 0, 2, 2), f.conv(1, 1, 0, 2, 2)}));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->latency(), 1);
  std::mt19937 random(6);
  const Frames x = test::randomFrames(random, 10, 3);
  const Frames once = test::runStream(*stack, x, test::oneBlock(10), loader.backend());
  EXPECT_EQ(once.size(), 9u);
  EXPECT_EQ(test::runStream(*stack, x, test::randomSplit(random, 10, 4, true), loader.backend()), once);
  // A stage whose input and output widths differ cannot take the residual.
  EXPECT_EQ(
      loader.load(build::gatedStageStack(3, 2, 0, {build::gatedStage(12, {2, 1, 0, false, 0}, f.conv(1, 1, 0, 2, 2))},
                                         {f.conv(1, 1, 0, 3, 2)}, {f.conv(1, 1, 0, 1, 2)})),
      nullptr);
}

}  // namespace
}  // namespace morvanta
