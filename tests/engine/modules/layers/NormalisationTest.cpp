#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/modules/AdaptiveLogSoftmaxNode.h"
#include "engine/modules/BlockNormNode.h"
#include "engine/modules/LayerNormNode.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/LogSoftmaxNode.h"
#include "engine/modules/SequentialNode.h"
#include "support/LayerTestKit.h"

namespace morvanta {
namespace {

using namespace test;

// A 5-byte norm parameter block in an aligned word buffer.
struct NormBlock {
  std::uint32_t words[2] = {0, 0};
  NormBlock(float epsilon, bool affine) {
    words[0] = std::bit_cast<std::uint32_t>(epsilon);
    words[1] = affine ? 1u : 0u;
  }
};

TEST(Normalisation, LayerNormOfAPairAndOfAConstantFrame) {
  PortableBackend backend;
  LayerNormNode norm(&backend, NormConfig{0.0f, false});
  ASSERT_TRUE(norm.bindChildren());
  TensorList input = listOf(&backend, {{1.0f, 3.0f}, {5.0f, 5.0f, 5.0f}, {1e7f, 1e7f + 1.0f, 1e7f}}, true), output;
  norm.process(output, input);
  ASSERT_EQ(output.size(), 3u);
  EXPECT_TRUE(output.endOfStream);
  EXPECT_EQ(valuesOf(output[0]), (std::vector<float>{-1.0f, 1.0f}));
  // A constant frame has no spread: zeros, not 0 / 0.
  ASSERT_EQ(output[1].size(), 2);  // every frame is read with the first frame's width
  for (float v : valuesOf(output[1])) EXPECT_EQ(v, 0.0f);
  // Large values whose one-pass variance would cancel to below zero stay finite.
  for (float v : valuesOf(output[2])) EXPECT_TRUE(std::isfinite(v));

  TensorList empty;
  empty.endOfStream = true;
  norm.process(output, empty);
  EXPECT_TRUE(output.empty());
  EXPECT_TRUE(output.endOfStream);
}

TEST(Normalisation, LayerNormAffineAppliesGammaAndBeta) {
  PortableBackend backend;
  Weights w(&backend);
  LayerNormNode norm(&backend, NormConfig{0.0f, true});
  ASSERT_TRUE(attach(norm, nodes(w.vectorOf({2.0f, 3.0f}), w.vectorOf({0.5f, -1.0f}))));
  TensorList input = listOf(&backend, {{1.0f, 3.0f}}), output;
  norm.process(output, input);
  EXPECT_EQ(valuesOf(output[0]), (std::vector<float>{-1.5f, 2.0f}));
}

TEST(Normalisation, FactoriesAndChildRules) {
  PortableBackend backend;
  Weights w(&backend);
  using Factory = std::unique_ptr<GraphNode> (*)(ComputeBackend*, const std::uint32_t*, int, std::vector<std::uint8_t>);
  for (Factory make : {Factory{&makeLayerNormNode}, Factory{&makeBlockNormNode}}) {
    const NormBlock good(1e-5f, false);
    EXPECT_NE(make(&backend, good.words, 5, {}), nullptr);
    EXPECT_EQ(make(&backend, good.words, 4, {}), nullptr);
    EXPECT_EQ(make(&backend, good.words, 6, {}), nullptr);
    EXPECT_EQ(make(&backend, NormBlock(-0.1f, false).words, 5, {}), nullptr);
    EXPECT_EQ(make(&backend, NormBlock(std::nanf(""), false).words, 5, {}), nullptr);
    EXPECT_EQ(make(&backend, NormBlock(INFINITY, true).words, 5, {}), nullptr);

    // Clear affine: no children at all. Set: exactly two.
    auto plain = make(&backend, good.words, 5, {});
    EXPECT_TRUE(plain->bindChildren());
    plain->children.push_back(w.vector(2));
    EXPECT_FALSE(plain->bindChildren());
    auto affine = make(&backend, NormBlock(0.0f, true).words, 5, {});
    EXPECT_FALSE(affine->bindChildren());
    affine->children.push_back(w.vector(2));
    EXPECT_FALSE(affine->bindChildren());
  }
  auto layer = makeLayerNormNode(&backend, NormBlock(0.5f, true).words, 5, {});
  EXPECT_EQ(dynamic_cast<LayerNormNode&>(*layer).config().epsilon, 0.5f);
  EXPECT_TRUE(dynamic_cast<LayerNormNode&>(*layer).config().affine);
  EXPECT_FALSE(attach(*layer, nodes(w.vector(2), w.vector(3))));
  auto block = makeBlockNormNode(&backend, NormBlock(0.0f, true).words, 5, {});
  EXPECT_FALSE(attach(*block, nodes(w.vector(2), w.vector(2))));  // needs matrices
  auto mismatched = makeBlockNormNode(&backend, NormBlock(0.0f, true).words, 5, {});
  EXPECT_FALSE(attach(*mismatched, nodes(w.matrix(2, 3), w.matrix(3, 2))));
}

TEST(Normalisation, BlockNormMatchesADirectComputation) {
  PortableBackend backend;
  Weights w(&backend);
  BlockNormNode norm(&backend, NormConfig{0.01f, true});
  ASSERT_TRUE(attach(norm, nodes(w.matrix(4, 3, 0.5f, 2.0f), w.matrix(4, 3))));
  std::mt19937 random(4);
  const Frames frames = randomFrames(random, 4, 3, -3.0f, 5.0f);
  TensorList input = listOf(&backend, frames), output;
  norm.process(output, input);
  double sum = 0.0, squares = 0.0;
  for (const auto& f : frames)
    for (float x : f) sum += x;
  const double mean = sum / 12.0;
  for (const auto& f : frames)
    for (float x : f) squares += (x - mean) * (x - mean);
  const double deviation = std::sqrt(squares / 12.0 + 0.01);
  const DenseMatrix& gamma = *dynamic_cast<MatrixParamNode&>(*norm.child(0)).denseMatrix();
  const DenseMatrix& beta = *dynamic_cast<MatrixParamNode&>(*norm.child(1)).denseMatrix();
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) {
      const double expected = beta.get(i, k) + gamma.get(i, k) * (frames[i][k] - mean) / deviation;
      EXPECT_NEAR(output[static_cast<std::size_t>(i)].get(k), expected, 1e-5);
    }
}

TEST(NormalisationDeathTest, BlockNormLargerThanItsScaleEndsTheProcess) {
  PortableBackend backend;
  Weights w(&backend);
  BlockNormNode norm(&backend, NormConfig{0.0f, true});
  ASSERT_TRUE(attach(norm, nodes(w.matrix(2, 3), w.matrix(2, 3))));
  std::mt19937 random(1);
  TensorList input = listOf(&backend, randomFrames(random, 3, 3)), output;
  EXPECT_DEATH(norm.process(output, input), "matrix index out of range");
}

// A head or cluster layer: a LinearNode with fixed weights.
std::unique_ptr<LinearNode> linear(Weights& w, int out, int in) {
  auto node = std::make_unique<LinearNode>(w.backend());
  EXPECT_TRUE(attach(*node, nodes(w.matrix(out, in, -2.0f, 2.0f), w.vector(out))));
  return node;
}

std::unique_ptr<GraphNode> makeAdaptive(ComputeBackend* backend, int declared, const std::vector<int>& boundaries,
                                        int extraBytes = 0) {
  std::vector<std::uint32_t> words = {static_cast<std::uint32_t>(declared),
                                      static_cast<std::uint32_t>(boundaries.size())};
  for (int b : boundaries) words.push_back(static_cast<std::uint32_t>(b));
  words.push_back(0);
  return makeAdaptiveLogSoftmaxNode(backend, words.data(), static_cast<int>(4 * (words.size() - 1)) + extraBytes, {});
}

TEST(AdaptiveLogSoftmax, HeadAndOneClusterOverFiveClasses) {
  PortableBackend backend;
  Weights w(&backend);
  auto node = makeAdaptive(&backend, 5, {2, 5});
  ASSERT_NE(node, nullptr);
  auto head = linear(w, 3, 4);
  auto cluster = linear(w, 3, 4);
  LinearNode* headLayer = head.get();
  LinearNode* clusterLayer = cluster.get();
  std::vector<std::unique_ptr<GraphNode>> members;
  members.push_back(std::move(cluster));
  ASSERT_TRUE(attach(*node, nodes(std::move(head), w.group(std::move(members)))));
  auto& adaptive = dynamic_cast<AdaptiveLogSoftmaxNode&>(*node);

  std::mt19937 random(8);
  TensorList input = listOf(&backend, randomFrames(random, 3, 4), true), output;
  adaptive.process(output, input);
  ASSERT_EQ(output.size(), 3u);
  EXPECT_TRUE(output.endOfStream);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(output[i].size(), 5);
    TensorList h, c;
    headLayer->processOne(h, &input[i], false);
    clusterLayer->processOne(c, &input[i], false);
    std::vector<float> headScores = valuesOf(h[0]), clusterScores = valuesOf(c[0]);
    logSoftmaxInPlace(headScores.data(), 3);
    logSoftmaxInPlace(clusterScores.data(), 3);
    EXPECT_FLOAT_EQ(output[i].get(0), headScores[0]);
    EXPECT_FLOAT_EQ(output[i].get(1), headScores[1]);
    for (int j = 0; j < 3; ++j)
      EXPECT_FLOAT_EQ(output[i].get(2 + j), clusterScores[static_cast<std::size_t>(j)] + headScores[2]);
  }
}

TEST(AdaptiveLogSoftmax, TheProbabilitiesOfEveryFrameSumToOne) {
  PortableBackend backend;
  Weights w(&backend);
  auto node = makeAdaptive(&backend, 100, {3, 7, 8, 14});
  std::vector<std::unique_ptr<GraphNode>> clusters;
  clusters.push_back(linear(w, 4, 6));
  clusters.push_back(linear(w, 1, 6));
  clusters.push_back(linear(w, 9, 6));  // wider than its range: the first 6 scores count
  ASSERT_TRUE(attach(*node, nodes(linear(w, 6, 6), w.group(std::move(clusters)))));
  std::mt19937 random(9);
  TensorList input = listOf(&backend, randomFrames(random, 5, 6)), output;
  dynamic_cast<LayerNode&>(*node).process(output, input);
  for (std::size_t i = 0; i < 5; ++i) {
    double sum = 0.0;
    for (int k = 0; k < 14; ++k) sum += std::exp(static_cast<double>(output[i].get(k)));
    EXPECT_NEAR(sum, 1.0, 1e-5);
  }
}

TEST(AdaptiveLogSoftmax, FactoryAndBindRejections) {
  PortableBackend backend;
  Weights w(&backend);
  EXPECT_EQ(makeAdaptive(&backend, 5, {2, 5}, 4), nullptr);   // 4 k + 8 plus a stray word
  EXPECT_EQ(makeAdaptive(&backend, 5, {2, 5}, -1), nullptr);  // one byte short
  EXPECT_EQ(makeAdaptive(&backend, 65536, {2, 5}), nullptr);
  EXPECT_EQ(makeAdaptive(&backend, 5, {}), nullptr);  // k = 0
  EXPECT_EQ(makeAdaptiveLogSoftmaxNode(&backend, nullptr, 0, {}), nullptr);
  EXPECT_NE(makeAdaptive(&backend, 65535, {2, 5}), nullptr);

  struct Case {
    std::string name;
    int declared;
    std::vector<int> boundaries;
    int headWidth;
    std::vector<int> clusterWidths;
    bool binds;
  };
  const std::vector<Case> table = {
      {"valid", 5, {2, 5}, 3, {3}, true},
      {"declared size 0", 0, {2, 5}, 3, {3}, false},
      {"decreasing boundaries", 5, {4, 3}, 5, {3}, false},
      {"first boundary 0", 5, {0, 3}, 1, {3}, false},
      {"head too narrow", 5, {2, 5}, 2, {3}, false},
      {"cluster too narrow", 5, {2, 5}, 3, {2}, false},
      {"boundary count", 5, {2, 5, 6}, 4, {3}, false},
      {"empty cluster range", 5, {2, 2, 4}, 4, {1, 2}, true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    auto node = makeAdaptive(&backend, c.declared, c.boundaries);
    ASSERT_NE(node, nullptr);
    std::vector<std::unique_ptr<GraphNode>> clusters;
    for (int width : c.clusterWidths) clusters.push_back(linear(w, width, 3));
    EXPECT_EQ(attach(*node, nodes(linear(w, c.headWidth, 3), w.group(std::move(clusters)))), c.binds);
  }
  auto lonely = makeAdaptive(&backend, 5, {2});
  EXPECT_FALSE(attach(*lonely, nodes(linear(w, 2, 3))));
  auto notGroup = makeAdaptive(&backend, 5, {2, 5});
  EXPECT_FALSE(attach(*notGroup, nodes(linear(w, 3, 3), linear(w, 3, 3))));
}

}  // namespace
}  // namespace morvanta
