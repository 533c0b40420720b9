/*
 * Checks decoders that start from a feedback frame and turn each input frame into a sampled one,
 * along with an embedding list looked up on its own. Two decoders with different GRU layouts get
 * the same weights and must agree step for step, and one without layers is compared with a plain
 * matrix product. For these comparisons the head's spread factors are zeroed after loading, so
 * that sampling gives the mean. The remaining tests cover starting values, empty input and specs
 * that loading must refuse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modules/EmbeddingListModule.h"
#include "engine/modules/GatedResidualDecoder.h"
#include "engine/modules/GaussianSampler.h"
#include "engine/modules/GruCellDecoder.h"
#include "engine/modules/GruNodeDecoder.h"
#include "engine/modules/GruStackDecoder.h"
#include "support/LayerTestKit.h"
#include "support/ModelFixtures.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using build::Specs;
using test::Frames;
using test::ModelFixtures;
using test::ModelLoader;

NodeSpec matrixOf(const DenseWeights& w) { return build::matrix(w); }

// Rows of `parts` stacked: the projection of several gates side by side.
DenseWeights stacked(const std::vector<DenseWeights>& parts) {
  // Values are stored row by row, so appending a part appends its rows. The list must not be empty
  // and the parts must share the first one's column count: three 4 x 3 gates make one 12 x 3
  // matrix.
  DenseWeights out{0, parts[0].columns, {}};
  for (const DenseWeights& p : parts) {
    out.rows += p.rows;
    out.values.insert(out.values.end(), p.values.begin(), p.values.end());
  }
  return out;
}

std::vector<float> joined(const std::vector<std::vector<float>>& parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A Gaussian head that outputs its means: the caller zeroes its spread factors.
NodeSpec meanHead(const DenseWeights& projection) {
  return build::gaussianSampler(build::linear(matrixOf(projection)));
}

// The factors are set on the loaded sampler and not in the spec, so this has to run after loading
// and before the first step. A failed assertion returns from this helper alone, and the calling
// test goes on.
void useMeans(SamplerInterface* head, int width) {
  auto* gaussian = dynamic_cast<GaussianSampler*>(head);
  ASSERT_NE(gaussian, nullptr);
  gaussian->spreadFactors.assign(static_cast<std::size_t>(width), 0.0f);
}

// The initial value is halved as an integer, rounding toward zero, and fills the feedback frame: 5
// gives 2, -3 gives -1 and 1 gives 0.
TEST(Decoders, InitialValuesStartTheFeedbackFrame) {
  ModelFixtures f;
  ModelLoader loader;
  const auto cell = [&](std::int32_t initial) {
    // The widths have to fit together: both gate projections give 3 x 3 = 9 values for a state of
    // 3, feedback and conditioning both give the 4 values that the input gates read, and the head
    // gives 2 x 2 = 4.
    return loader.loadAs<GruCellDecoder>(build::gruCellDecoder(2, 3, initial, f.linear(2, 4), f.linear(3, 9),
                                                               f.linear(4, 9), f.linear(5, 4),
                                                               build::gaussianSampler(f.linear(3, 4))));
  };
  for (const auto& [initial, start] : {std::pair{5, 2.0f}, std::pair{-3, -1.0f}, std::pair{1, 0.0f}}) {
    auto decoder = cell(initial);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->previousFrame()->toVector(), std::vector<float>(2, start)) << initial;
  }
  auto stack = loader.loadAs<GruStackDecoder>(
      build::gruStackDecoder(3, 2, 0, 3, build::gruStack(4, {f.gru(6, 4)}), f.linear(2, 3), f.linear(4, 2)));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->previousFrame()->toVector(), std::vector<float>(2, 0.0f));
  EXPECT_EQ(stack->stateWidth(), 4);

  // An empty input gives an empty output with the input's mark.
  TensorList in = test::listOf(loader.backend(), {}, true), out;
  stack->process(out, in);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(out.endOfStream);
}

// Both decoders compute the same GRU from differently packed weights. One takes six matrices and
// six biases, the other two stacked projections, one on the state and one on the input. Each feeds
// back its own last frame, so a difference in one step would carry into later ones.
TEST(Decoders, GruCellAndGruNodeDecodersAgreeOnEquivalentWeights) {
  ModelFixtures f;
  const int hidden = 4, x = 3, frame = 2, input = 5;
  // GruNode order: reset, update, candidate; the cell decoder's projections:
  // update, reset, candidate.
  DenseWeights wi[3], wh[3];
  std::vector<float> bi[3], bh[3];
  for (int g = 0; g < 3; ++g) {
    wi[g] = f.weights(hidden, x);
    wh[g] = f.weights(hidden, hidden);
    bi[g] = f.weights(1, hidden).values;
    bh[g] = f.weights(1, hidden).values;
  }
  const DenseWeights feedback = f.weights(x, frame), conditioning = f.weights(x, input),
                     head = f.weights(2 * frame, hidden);
  const auto linear = [](const DenseWeights& w) { return build::linear(build::matrix(w)); };
  Specs gruParameters;
  // The input weights come first, gate by gate with each bias after its matrix, and the recurrent
  // weights follow in the same pattern.
  for (int g = 0; g < 3; ++g) gruParameters.insert(gruParameters.end(), {matrixOf(wi[g]), build::vector(bi[g])});
  for (int g = 0; g < 3; ++g) gruParameters.insert(gruParameters.end(), {matrixOf(wh[g]), build::vector(bh[g])});
  // Position i of the stacked rows takes gate order[i] of the arrays above, which swaps reset and
  // update. With a state of 4, rows 0 to 3 are the update gate, 4 to 7 reset and 8 to 11 the
  // candidate.
  const int order[3] = {1, 0, 2};  // update, reset, candidate
  const auto gates = [&](const DenseWeights* w, const std::vector<float>* b) {
    return build::linear(matrixOf(stacked({w[order[0]], w[order[1]], w[order[2]]})),
                         build::vector(joined({b[order[0]], b[order[1]], b[order[2]]})));
  };

  ModelLoader loader;
  auto node = loader.loadAs<GruNodeDecoder>(build::gruNodeDecoder(
      frame, hidden, 0, linear(feedback), linear(conditioning), meanHead(head), build::gru(std::move(gruParameters))));
  auto cell = loader.loadAs<GruCellDecoder>(build::gruCellDecoder(frame, hidden, 0, linear(feedback), gates(wh, bh),
                                                                  gates(wi, bi), linear(conditioning), meanHead(head)));
  ASSERT_NE(node, nullptr);
  ASSERT_NE(cell, nullptr);
  useMeans(node->sampler(), frame);
  useMeans(cell->sampler(), frame);
  std::mt19937 random(8);
  const Frames inputs = test::randomFrames(random, 12, input);
  node->reset();
  cell->reset();
  auto a = loader.backend()->createVector(frame, false), b = loader.backend()->createVector(frame, false);
  for (const auto& frameValues : inputs) {
    TensorList one = test::listOf(loader.backend(), {frameValues});
    node->step(*a, one[0]);
    cell->step(*b, one[0]);
    for (int i = 0; i < hidden; ++i) ASSERT_NEAR(node->hidden()->get(i), cell->hidden()->get(i), 1e-5);
    for (int i = 0; i < frame; ++i) ASSERT_NEAR(a->get(i), b->get(i), 1e-5);
  }
  // Two states stuck at zero would agree as well, so the run has to have moved them.
  for (int i = 0; i < hidden; ++i) EXPECT_NE(cell->hidden()->get(i), 0.0f);

  // A second reset zeroes the state and keeps its vectors.
  const VectorTensor* before = cell->hidden();
  cell->reset();
  // Comparing addresses shows that reset clears the vector in place, so a pointer taken from
  // hidden() earlier still refers to the current state.
  EXPECT_EQ(cell->hidden(), before);
  EXPECT_EQ(cell->hidden()->toVector(), std::vector<float>(hidden, 0.0f));
  const VectorTensor* nodeBefore = node->hidden();
  node->reset();
  EXPECT_EQ(node->hidden(), nodeBefore);

  // stepWithState of a sampling decoder zeroes the state it is given.
  auto state = loader.backend()->createVector(3, false);
  // The state starts at 7 so that the zeros found afterwards must have been written by the call.
  for (int i = 0; i < 3; ++i) state->set(i, 7.0f);
  TensorList one = test::listOf(loader.backend(), {inputs[0]});
  cell->stepWithState(state.get(), *b, one[0]);
  EXPECT_EQ(state->toVector(), std::vector<float>(3, 0.0f));
}

TEST(Decoders, EmbeddingListFeedbackTruncatesItsValues) {
  ModelLoader loader;
  // Entry e of the first table is (e, 10 e).
  const DenseWeights first{2, 4, {0, 1, 2, 3, 0, 10, 20, 30}};
  auto list = loader.loadAs<EmbeddingListModule>(
      build::embeddingList({build::embedding(build::matrix(first)),
                            build::embedding(build::matrix(DenseWeights{2, 4, std::vector<float>(8, 1.0f)}))}));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->outputWidth(), 4);
  // The second component stays 0, and element 0 of the result comes from the first table's upper
  // row, where the value equals the entry number. The return value therefore names the entry used:
  // 2.7 gives 2, 1e9 is held at the last entry, 3, and NaN falls to 0.
  const auto lookup = [&](float a) {
    TensorList in = test::listOf(loader.backend(), {{a, 0.0f}});
    auto out = loader.backend()->createVector(4, false);
    list->lookup(*out, in[0]);
    return out->get(0);
  };
  EXPECT_EQ(lookup(2.7f), 2.0f);
  EXPECT_EQ(lookup(-0.5f), 0.0f);
  EXPECT_EQ(lookup(1e9f), 3.0f);
  EXPECT_EQ(lookup(std::nanf("")), 0.0f);
}

TEST(Decoders, GatedResidualWithoutLayersSamplesFromTheConditioningAlone) {
  ModelFixtures f;
  ModelLoader loader;
  const DenseWeights conditioning = f.weights(4, 5), head = f.weights(4, 4);
  auto decoder = loader.loadAs<GatedResidualDecoder>(
      build::gatedResidualDecoder(0, 2, 0, {}, {}, {}, build::projectionStep(1, 2, 3, f.linear(2, 3), f.linear(2, 3)),
                                  build::linear(build::matrix(conditioning)), meanHead(head)));
  ASSERT_NE(decoder, nullptr);
  useMeans(decoder->sampler(), 2);
  std::mt19937 random(3);
  const Frames inputs = test::randomFrames(random, 3, 5);
  const Frames outputs = test::runStream(*decoder, inputs, test::oneBlock(3), loader.backend());
  ASSERT_EQ(outputs.size(), 3u);
  for (std::size_t t = 0; t < 3; ++t)
    for (int i = 0; i < 2; ++i) {
      // Rows 0 and 1 of the head give the means. Rows 2 and 3 give the spreads, which the zero
      // factors cancel, so they are left out of the expected value.
      double mean = 0.0;
      for (int k = 0; k < 4; ++k) {
        double skip = 0.0;
        for (int j = 0; j < 5; ++j) skip += conditioning.at(k, j) * inputs[t][j];
        mean += head.at(i, k) * skip;
      }
      EXPECT_NEAR(outputs[t][i], mean, 1e-5);
    }
}

// A decoder owes one frame per step, because that frame is the feedback for the next step. An
// inner layer that holds frames back would leave a step without a result.
TEST(Decoders, BindsRefuseInnerLayersThatWithholdFrames) {
  ModelFixtures f;
  ModelLoader loader;
  const auto residual = [&](NodeSpec conv, int skips) {
    Specs skipList;
    for (int i = 0; i < skips; ++i) skipList.push_back(f.linear(3, 4));
    return loader.load(build::gatedResidualDecoder(
               0, 2, 0, {build::stepEmbedding({0, 0, 3, 0}, std::move(conv), f.linear(5, 6))}, std::move(skipList), {},
               build::projectionStep(1, 2, 3, f.linear(2, 3), f.linear(2, 3)), f.linear(5, 4),
               build::gaussianSampler(f.linear(4, 4)))) != nullptr;
  };
  // A kernel of 2 with padding 1 already has a window for the first frame. This accepted case
  // shows that the rest of the spec binds, so the refusals below come from the one thing each of
  // them changes.
  EXPECT_TRUE(residual(f.conv(2, 1, 1, 3, 6), 1));
  EXPECT_FALSE(residual(f.conv(2, 1, 0, 3, 6), 1));  // no padding: the first frame has no window
  EXPECT_FALSE(residual(f.conv(2, 2, 1, 3, 6), 1));  // stride 2
  EXPECT_FALSE(residual(f.conv(2, 1, 1, 3, 6), 0));  // fewer skip projections than layers
  // GruStackDecoder networks must not delay.
  EXPECT_EQ(loader.load(build::gruStackDecoder(3, 2, 0, 3, build::gruStack(4, {f.gru(6, 4)}),
                                               build::sequential({f.conv(2, 1, 1, 2, 3)}), f.linear(4, 2))),
            nullptr);
  // A head that draws another width than the frame.
  EXPECT_EQ(loader.load(build::gruNodeDecoder(3, 3, 0, f.linear(3, 2), build::identity(),
                                              build::gaussianSampler(f.linear(3, 4)), f.gru(2, 3))),
            nullptr);
}

}  // namespace
}  // namespace morvanta
