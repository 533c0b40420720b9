/*
 * Checks the categorical sampler from its parameter bytes to its draws, and the context node that
 * feeds the chosen embeddings of one frame into the next. sampler() builds small node trees whose
 * class scores come from layer biases alone, so a test knows the distribution without knowing the
 * hidden vector. Inverting a distribution and advancing the generator are tested by themselves;
 * the process and step tests then run whole frames. Generator state and context buffer carry over
 * between frames, so the order of calls matters, and reset() has to come before a run that should
 * repeat an earlier one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VoiceModelTestKit.h"
#include "engine/ops/CategoricalSamplerNode.h"
#include "engine/ops/SamplerContextNode.h"

namespace morvanta {
namespace {

using test::u16s;
using test::VoiceModelLoader;

TEST(CategoricalSamplerFactory, AcceptsOnlyEightBytesWithNonZeroSizesAndTwoClasses) {
  VoiceModelLoader loader;
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool makesNode;
  };
  // The 16-bit values are S, C, D and H in that order. The row of five fails on its length, 10
  // bytes, though its first four values equal the accepted row. In the last row S · D = 64 · 65 =
  // 4160.
  const std::vector<Case> cases = {
      {u16s({1, 2, 1, 1}), true},     {u16s({1, 1, 1, 1}), false},  // C = 1
      {u16s({0, 2, 1, 1}), false},    {u16s({1, 2, 0, 1}), false},  // S = 0, D = 0
      {u16s({1, 2, 1, 0}), false},    {u16s({1, 2, 1}), false},     // H = 0, 6 bytes
      {u16s({1, 2, 1, 1, 0}), false}, {u16s({4097, 2, 1, 1}), false},
      {u16s({64, 2, 65, 1}), false},  // S·D over the cap
  };
  for (const Case& c : cases)
    EXPECT_EQ(loader.make(keys::kCategoricalSamplerNode, c.bytes) != nullptr, c.makesNode) << c.bytes.size();
  EXPECT_EQ(loader.make(keys::kSamplerContextNode, u16s({3})) != nullptr, true);
  // One 16-bit word is accepted, but not with the value 0, and not when a second word follows a
  // valid 3.
  EXPECT_EQ(loader.make(keys::kSamplerContextNode, u16s({0})), nullptr);
  EXPECT_EQ(loader.make(keys::kSamplerContextNode, u16s({3, 0})), nullptr);
}

// A sampler of S stages over C classes whose logits come from `bias` (a
// zero-weight linear layer), with embeddings entry j = j + 1 + k/10.
NodeSpec sampler(int stages, int classes, int d, int h, const std::vector<float>& bias) {
  // Children go in stage order: logits layer, embedding table, then a D-to-H layer leading to the
  // next stage. The last stage leads nowhere, so there are 3S - 1 children: 2 for S = 1, 8 for S =
  // 3.
  build::Specs kids;
  for (int i = 0; i < stages; ++i) {
    kids.push_back(test::linearOf(h, classes, {}, bias));
    kids.push_back(test::countingEmbedding(classes, d));
    if (i + 1 < stages) kids.push_back(test::linearOf(d, h));
  }
  return build::categoricalSampler(stages, classes, d, h, std::move(kids));
}

TEST(CategoricalSamplerBind, NeedsThreeSMinusOneChildrenAndCByDEmbeddings) {
  VoiceModelLoader loader;
  EXPECT_NE(loader.load(sampler(1, 3, 2, 4, {0, 0, 0})), nullptr);  // S = 1: two children
  EXPECT_NE(loader.load(sampler(3, 3, 2, 4, {0, 0, 0})), nullptr);
  NodeSpec extra = sampler(1, 3, 2, 4, {0, 0, 0});
  extra.add(test::linearOf(2, 4));
  EXPECT_EQ(loader.load(extra), nullptr);
  NodeSpec wrongTable = sampler(1, 3, 2, 4, {0, 0, 0});
  // The two table dimensions are checked apart: first 4 rows for 3 classes, then 3 values per row
  // where D = 2.
  wrongTable.children[1] = test::countingEmbedding(4, 2);
  EXPECT_EQ(loader.load(wrongTable), nullptr);
  wrongTable.children[1] = test::countingEmbedding(3, 3);
  EXPECT_EQ(loader.load(wrongTable), nullptr);
  NodeSpec notEmbedding = sampler(1, 3, 2, 4, {0, 0, 0});
  notEmbedding.children[1] = test::linearOf(1, 2);
  EXPECT_EQ(loader.load(notEmbedding), nullptr);
  NodeSpec wrongLogits = sampler(1, 3, 2, 4, {0, 0, 0});
  wrongLogits.children[0] = test::linearOf(5, 3);  // reads 5 values of a 4-value hidden vector
  EXPECT_EQ(loader.load(wrongLogits), nullptr);
}

TEST(CategoricalSamplerChoice, InvertsTheDistributionWithoutPickingAnEmptyClass) {
  PortableBackend backend;
  auto p = backend.createVector(4, true);
  const auto set = [&](std::vector<float> v) {
    for (int i = 0; i < 4; ++i) p->set(i, v[static_cast<std::size_t>(i)]);
  };
  struct Case {
    std::vector<float> probabilities;
    double u;
    int expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // This is 1 - 2^-32, the top of the range of a 32-bit output scaled by 2^-32. It has to stay a
  // double: as a float it would round to 1.0.
  const double largest = 4294967295.0 * 0x1p-32;
  const std::vector<Case> cases = {
      {{0.25f, 0.25f, 0.25f, 0.2499f}, 0.99999, 3},  // a sum below 1, u near 1: the last class
      {{1.0f, 0.0f, 0.0f, 0.0f}, largest, 0},        // all mass on 0 even for the largest draw
      {{0.5f, 0.4999f, 0.0f, 0.0f}, 0.99999, 1},     // the last non-zero class, never an empty one
      {{0.1f, nan, 0.5f, 0.4f}, 0.3, 0},             // a non-finite probability picks 0
      {{0.1f, 0.2f, 0.3f, 0.4f}, 0.0, 0},
      {{0.1f, 0.2f, 0.3f, 0.4f}, 0.35, 2},
  };
  for (const Case& c : cases) {
    set(c.probabilities);
    EXPECT_EQ(CategoricalSamplerNode::choose(*p, 4, c.u), c.expected) << c.u;
  }
}

TEST(CategoricalSamplerPcg, MatchesTheReferenceGenerator) {
  // The reference generator written out independently: 64-bit LCG, XSH-RR
  // output of the old state.
  std::uint64_t reference = CategoricalSamplerNode::kInitialState;
  // Starts equal to `reference` but is advanced in place by nextPcg32, while the loop advances
  // `reference` itself.
  std::uint64_t state = CategoricalSamplerNode::kInitialState;
  for (int i = 0; i < 100; ++i) {
    const std::uint64_t old = reference;
    reference = old * 0x5851f42d4c957f2dULL + 0xda3e39cb94b95bdbULL;
    const std::uint32_t x = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const unsigned r = static_cast<unsigned>(old >> 59);
    // A rotation by 0 needs its own case, because shifting a 32-bit value left by 32 is undefined.
    const std::uint32_t expected = r == 0 ? x : (x >> r) | (x << (32 - r));
    ASSERT_EQ(CategoricalSamplerNode::nextPcg32(state), expected) << i;
  }
  EXPECT_EQ(state, reference);
}

TEST(CategoricalSamplerProcess, WritesInterleavedAndPackedEmbeddingsAndRepeatsAfterReset) {
  VoiceModelLoader loader;
  auto node = loader.loadAs<CategoricalSamplerNode>(sampler(2, 3, 2, 4, {0.0f, 0.0f, 0.0f}));
  ASSERT_NE(node, nullptr);
  ComputeBackend* backend = loader.backend();
  auto hidden = backend->createVector(4, true);
  // The offsets differ, 1 here and 3 for the packed output, so a mix-up of the two shows.
  auto interleaved = backend->createVector(1 + 4, true);
  auto packed = backend->createVector(3 + 4, true);
  const auto run = [&](CategoricalSamplerNode& n) {
    std::vector<int> choices;
    for (int frame = 0; frame < 20; ++frame) {
      n.process(*interleaved, 1, *packed, 3, *hidden, 1.0f);
      for (int stage = 0; stage < 2; ++stage) {
        const int j = n.lastChoices()[static_cast<std::size_t>(stage)];
        choices.push_back(j);
        for (int k = 0; k < 2; ++k) {
          const float value = static_cast<float>(j + 1) + 0.1f * k;
          // Interleaved output puts value k of all stages side by side, at offset + stage + S · k;
          // packed output keeps a stage's D values together, at offset + D · stage + k. Stage 1
          // with k = 0 is index 2 in the first and 5 in the second.
          EXPECT_FLOAT_EQ(interleaved->get(1 + stage + 2 * k), value);
          EXPECT_FLOAT_EQ(packed->get(3 + 2 * stage + k), value);
        }
      }
    }
    return choices;
  };
  const std::vector<int> first = run(*node);
  EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 1u);  // uniform logits: several classes
  // Cloned after 20 frames have moved the node's generator, yet it has to repeat the first run: a
  // clone starts from the initial state, not the current one.
  auto clone = node->clone(nullptr);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(run(static_cast<CategoricalSamplerNode&>(*clone)), first);
  node->reset();
  EXPECT_EQ(run(*node), first);
  EXPECT_EQ(node->shapeMismatches(), 0);

  // Outputs too small for the stages: nothing is written past them.
  auto small = backend->createVector(2, true);
  node->process(*small, 1, *small, 1, *hidden, 1.0f);
  EXPECT_GT(node->shapeMismatches(), 0);
}

TEST(CategoricalSamplerProcess, ScalesScoresByTheInverseTemperature) {
  VoiceModelLoader loader;
  // Scores (0, 1): at inverse temperature 40 class 1 takes all the mass.
  auto node = loader.loadAs<CategoricalSamplerNode>(sampler(1, 2, 1, 1, {0.0f, 1.0f}));
  ASSERT_NE(node, nullptr);
  auto hidden = loader.backend()->createVector(1, true);
  auto out = loader.backend()->createVector(1, true);
  int ones = 0;
  for (int i = 0; i < 200; ++i) {
    // Class 0 keeps about e^-40 = 4e-18 of the mass. Unscaled, class 1 would have 73 %, and 200
    // equal draws would be out of reach. `hidden` needs no values as the logits layer has zero
    // weights, and with S = D = 1 both layouts write the same single value, so they can share
    // `out`.
    node->process(*out, 0, *out, 0, *hidden, 40.0f);
    ones += node->lastChoices()[0];
  }
  EXPECT_EQ(ones, 200);
}

TEST(SamplerContext, FeedsThePreviousEmbeddingsBackAndStartsFromZeros) {
  VoiceModelLoader loader;
  // K = 2, S = 1, D = 2, H = 1; the hidden layer sums the buffer's tail.
  NodeSpec spec =
      build::samplerContext(2, test::linearOf(4, 1, {0.0f, 0.0f, 1.0f, 1.0f}), sampler(1, 2, 2, 1, {0.0f, 0.0f}));
  auto node = loader.loadAs<SamplerContextNode>(spec);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->contextBuffer().size(), 4);
  ComputeBackend* backend = loader.backend();
  auto values = backend->createVector(2, true);
  values->set(0, 5.0f);
  values->set(1, 6.0f);
  auto out = backend->createVector(2, true);
  node->step(*values, *out, 0, 1.0f);
  EXPECT_FLOAT_EQ(node->hiddenList()[0].get(0), 0.0f);  // zero tail on the first frame
  // Read before the second step, which overwrites the choices while its hidden value still depends
  // on this one.
  const int j = node->sampler()->lastChoices()[0];
  EXPECT_FLOAT_EQ(node->contextBuffer().get(0), 5.0f);
  EXPECT_FLOAT_EQ(node->contextBuffer().get(2), static_cast<float>(j + 1));
  EXPECT_FLOAT_EQ(node->contextBuffer().get(3), static_cast<float>(j + 1) + 0.1f);
  node->step(*values, *out, 0, 1.0f);
  // The tail held j + 1 and j + 1.1, each with weight 1: the sum is 2.1 for j = 0 and 4.1 for j =
  // 1.
  EXPECT_FLOAT_EQ(node->hiddenList()[0].get(0), 2.0f * static_cast<float>(j + 1) + 0.1f);
  node->reset();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(node->contextBuffer().get(i), 0.0f);
  node->step(*values, *out, 0, 1.0f);
  EXPECT_FLOAT_EQ(node->hiddenList()[0].get(0), 0.0f);

  // The hidden layer has to read the whole buffer, K + S · D = 4 values, so one that reads 3 is
  // refused.
  NodeSpec wrongHidden = build::samplerContext(2, test::linearOf(3, 1), sampler(1, 2, 2, 1, {0.0f, 0.0f}));
  EXPECT_EQ(loader.load(wrongHidden), nullptr);
  NodeSpec notSampler = build::samplerContext(2, test::linearOf(4, 1), test::linearOf(1, 1));
  EXPECT_EQ(loader.load(notSampler), nullptr);
}

}  // namespace
}  // namespace morvanta
