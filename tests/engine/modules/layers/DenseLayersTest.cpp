/*
 * Runs the recurrent, transposed convolution, linear, scale-shift, embedding and gated nodes on
 * three backends and compares their frames with a slower double precision reference or with
 * numbers worked out by hand. A node that has weights gets them as children and is bound before
 * process runs. Order matters throughout: children are read by position, and the state a node
 * carries from one process call to the next decides what a later call gives. Wrong sets of
 * children must make the bind answer false.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/modules/BidirectionalGruNode.h"
#include "engine/modules/EmbeddingNode.h"
#include "engine/modules/EmptyNode.h"
#include "engine/modules/GluNode.h"
#include "engine/modules/GruNode.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ScaleShiftNode.h"
#include "engine/modules/TransposedConvNode.h"
#include "support/LayerTestKit.h"

namespace morvanta {
namespace {

using namespace test;

// gtest builds a new fixture for every test, so each one has its own backend and starts its random
// streams from the same seed. The members depend on their order: backend refers to *owned and w
// takes the address of backend, so owned has to be declared first, which also makes it the last to
// be destroyed.
class DenseLayers : public ::testing::TestWithParam<BackendKind> {
 protected:
  std::unique_ptr<ComputeBackend> owned = makeBackend(GetParam());
  ComputeBackend& backend = *owned;
  Weights w{&backend, 3};
  std::mt19937 random{99};

  TensorList listOf(const Frames& frames, bool end = false) { return test::listOf(&backend, frames, end); }
  // The generated activations are approximations with a bound of their own.
  double activationTolerance(double exact) const { return GetParam() == BackendKind::kJit ? 5e-3 : exact; }
};

// y = W x in double precision from a matrix node's elements.
std::vector<double> product(const DenseMatrix& m, const std::vector<double>& x) {
  // The result has one sum per row. x must hold at least columns() values, since the loop does not
  // check its length.
  std::vector<double> y(static_cast<std::size_t>(m.rows()), 0.0);
  for (int r = 0; r < m.rows(); ++r)
    for (int c = 0; c < m.columns(); ++c)
      y[static_cast<std::size_t>(r)] += m.get(r, c) * x[static_cast<std::size_t>(c)];
  return y;
}

// The GRU cell in double precision over the weights a GruNode was bound to.
struct ReferenceGru {
  // Index i is the input side of a gate and i + 3 its hidden side, both in the order r, z, n.
  std::vector<const DenseMatrix*> matrices;  // W_ir, W_iz, W_in, W_hr, W_hz, W_hn
  std::vector<const VectorTensor*> biases;   // b_ir, b_iz, b_in, b_hr, b_hz, b_hn

  // Matrices sit at the even children and biases at the odd ones: i = 4 reads children 8 and 9,
  // W_hz and b_hz. The pointers are borrowed, so the node must outlive this object. A child of
  // another type makes the reference cast throw.
  explicit ReferenceGru(const GruNode& node) {
    for (int i = 0; i < 6; ++i) {
      matrices.push_back(dynamic_cast<const MatrixParamNode&>(*node.child(2 * i)).denseMatrix());
      biases.push_back(dynamic_cast<const VectorParamNode&>(*node.child(2 * i + 1)).tensor());
    }
  }

  // Advances h by one frame. h is the old state on entry and the new state on return, so
  // everything that needs the old state is computed before the last loop writes to it.
  void step(std::vector<double>& h, const std::vector<float>& input) const {
    const std::vector<double> x(input.begin(), input.end());
    // Gives W_i x + b_i + W_(i+3) h + b_(i+3), still without the sigmoid: i = 0 is the reset gate
    // and i = 1 the update gate.
    auto gate = [&](int i) {
      std::vector<double> a = product(*matrices[i], x), b = product(*matrices[i + 3], h);
      for (std::size_t k = 0; k < a.size(); ++k)
        a[k] += biases[i]->get(static_cast<int>(k)) + b[k] + biases[i + 3]->get(static_cast<int>(k));
      return a;
    };
    std::vector<double> r = gate(0), z = gate(1);
    for (auto& v : r) v = 1.0 / (1.0 + std::exp(-v));
    for (auto& v : z) v = 1.0 / (1.0 + std::exp(-v));
    // The two halves of the candidate stay apart because r scales only the hidden one. hn needs
    // the whole old h, so it cannot move into the loop below.
    const std::vector<double> in = product(*matrices[2], x), hn = product(*matrices[5], h);
    for (std::size_t k = 0; k < h.size(); ++k) {
      const int kk = static_cast<int>(k);
      // The reset gate is applied after the matrix product and covers the hidden bias too: r (W_hn
      // h + b_hn). Scaling h before the product would be a different cell with different results.
      const double n = std::tanh(in[k] + biases[2]->get(kk) + r[k] * (hn[k] + biases[5]->get(kk)));
      // z is the share of the old state that is kept: z = 1 leaves h as it was, z = 0 replaces it
      // with n.
      h[k] = z[k] * h[k] + (1.0 - z[k]) * n;
    }
  }
};

// Children go in as matrix, bias, matrix, bias, the order ReferenceGru reads. The first three
// matrices are hidden x in and the last three hidden x hidden. A failed bind is reported by
// EXPECT_TRUE, but the node is still returned.
std::unique_ptr<GruNode> makeGru(Weights& w, int in, int hidden, float lo = -0.6f, float hi = 0.6f) {
  auto node = std::make_unique<GruNode>(w.backend());
  for (int g = 0; g < 6; ++g) {
    node->children.push_back(w.matrix(hidden, g < 3 ? in : hidden, lo, hi));
    node->children.push_back(w.vector(hidden, lo, hi));
  }
  EXPECT_TRUE(node->bindChildren());
  return node;
}

// A second GruNode over the very same weight tensors.
std::unique_ptr<GruNode> sameWeights(const GruNode& source) {
  // The clones belong to the new node, which is bound by itself, so two such nodes can run
  // different streams and still be compared exactly.
  auto node = std::make_unique<GruNode>(source.context());
  for (std::size_t i = 0; i < source.childCount(); ++i) node->children.push_back(source.child(i)->clone(nullptr));
  EXPECT_TRUE(node->bindChildren());
  return node;
}

// The node gets all 40 frames in one process call, while the reference steps through them one at a
// time from a zero state. They agree only if a fresh node also starts at zero and carries its
// state from frame to frame.
TEST_P(DenseLayers, GruMatchesADoublePrecisionCell) {
  auto gru = makeGru(w, 6, 9);
  EXPECT_EQ(gru->inputSize(), 6);
  EXPECT_EQ(gru->hiddenSize(), 9);
  const Frames stream = randomFrames(random, 40, 6, -2.0f, 2.0f);
  TensorList input = listOf(stream), output;
  gru->process(output, input);
  ASSERT_EQ(output.size(), stream.size());
  ReferenceGru reference(*gru);
  std::vector<double> h(9, 0.0);
  double worst = 0.0;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    reference.step(h, stream[i]);
    for (int k = 0; k < 9; ++k) worst = std::max(worst, std::fabs(output[i].get(k) - h[static_cast<std::size_t>(k)]));
  }
  // One number stands for all 360 values, 40 frames of 9, so an error that builds up over the
  // stream shows here.
  EXPECT_LE(worst, activationTolerance(1e-5));
}

TEST_P(DenseLayers, GruWithZeroWeightsFollowsTheBiasesOnly) {
  auto gru = std::make_unique<GruNode>(&backend);
  const std::vector<float> b = {0.3f, -1.2f}, bhr = {0.5f, 0.1f}, bz = {-0.4f, 0.9f}, bhz = {0.2f, 0.6f},
                           bn = {0.7f, -0.3f}, bhn = {-0.8f, 1.5f};
  // Listed in child order, the input side r, z, n and then the hidden side r, z, n, not in the
  // order of the declarations above.
  const std::vector<std::vector<float>> biases = {b, bz, bn, bhr, bhz, bhn};
  for (int g = 0; g < 6; ++g) {
    gru->children.push_back(w.matrixOf(2, 2, std::vector<float>(4, 0.0f)));
    gru->children.push_back(w.vectorOf(biases[static_cast<std::size_t>(g)]));
  }
  ASSERT_TRUE(gru->bindChildren());
  TensorList input = listOf(randomFrames(random, 5, 2)), output;
  gru->process(output, input);
  auto sigmoid = [](double x) { return 1.0 / (1.0 + std::exp(-x)); };
  for (int k = 0; k < 2; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double r = sigmoid(b[kk] + bhr[kk]), z = sigmoid(bz[kk] + bhz[kk]);
    const double n = std::tanh(bn[kk] + r * bhn[kk]);
    double h = 0.0;
    for (std::size_t i = 0; i < 5; ++i) {
      h = z * h + (1.0 - z) * n;
      EXPECT_NEAR(output[i].get(k), h, activationTolerance(1e-6));
    }
  }
}

// The backward half starts at the last frame, so nothing can leave before the end of the stream is
// known. Both halves share their weights, which lets one run serve as the reference for the other.
TEST_P(DenseLayers, BidirectionalGruWaitsForTheEndAndAlignsItsBackwardHalf) {
  auto forward = makeGru(w, 4, 5);
  auto backwardTwin = sameWeights(*forward);
  auto plain = sameWeights(*forward);
  BidirectionalGruNode bidirectional(&backend);
  ASSERT_TRUE(attach(bidirectional, nodes(std::move(forward), std::move(backwardTwin))));

  const Frames stream = randomFrames(random, 12, 4);
  TensorList output;
  TensorList first = listOf(Frames(stream.begin(), stream.begin() + 7));
  bidirectional.process(output, first);
  // Seven frames without an end mark have to be held back, not dropped: the next call must give
  // all 12.
  EXPECT_TRUE(output.empty());
  EXPECT_FALSE(output.endOfStream);
  TensorList rest = listOf(Frames(stream.begin() + 7, stream.end()), true);
  bidirectional.process(output, rest);
  ASSERT_EQ(output.size(), 12u);
  EXPECT_TRUE(output.endOfStream);
  const Frames together = framesOf(output);

  // The forward half is a plain GRU over the stream.
  TensorList all = listOf(stream), plainOut;
  plain->process(plainOut, all);
  // Each output frame has 10 values, the forward 5 and then the backward 5. The comparison is
  // exact, although the plain GRU took the stream in one block and this node took it as 7 and 5
  // frames.
  for (std::size_t i = 0; i < 12; ++i)
    for (int k = 0; k < 5; ++k) EXPECT_EQ(together[i][static_cast<std::size_t>(k)], plainOut[i].get(k));

  // With equal halves, the reversed stream gives the reversed frames with the halves swapped.
  Frames reversed(stream.rbegin(), stream.rend());
  TensorList reversedIn = listOf(reversed, true), reversedOut;
  // The same node runs again without a reset, so the end of the first stream must have left no
  // frames or state behind.
  bidirectional.process(reversedOut, reversedIn);
  ASSERT_EQ(reversedOut.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    // On the reversed stream the forward half reads what the backward half read before. Its frame
    // 0 has seen only the original frame 11, just as the backward half had at frame 11, so frame i
    // pairs with 11 - i.
    const std::vector<float>& mirror = together[11 - i];
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(reversedOut[i].get(k), mirror[static_cast<std::size_t>(5 + k)]);
      EXPECT_EQ(reversedOut[i].get(5 + k), mirror[static_cast<std::size_t>(k)]);
    }
  }
}

TEST_P(DenseLayers, GruBindNeedsTwelveConsistentChildren) {
  GruNode short_(&backend);
  // Five children are too few, whatever their shapes.
  for (int i = 0; i < 5; ++i) short_.children.push_back(w.matrix(3, 3));
  EXPECT_FALSE(short_.bindChildren());

  // The count is right here, but each bias comes before its matrix.
  auto swapped = std::make_unique<GruNode>(&backend);
  for (int g = 0; g < 6; ++g) {
    swapped->children.push_back(w.vector(3));
    swapped->children.push_back(w.matrix(3, 3));
  }
  EXPECT_FALSE(swapped->bindChildren());

  GruNode wrongHidden(&backend);
  for (int g = 0; g < 6; ++g) {
    // Only the hidden-side matrix of the update gate is off, 3 x 2 where the hidden size asks for
    // 3 x 3.
    wrongHidden.children.push_back(w.matrix(3, g == 4 ? 2 : 3));
    wrongHidden.children.push_back(w.vector(3));
  }
  EXPECT_FALSE(wrongHidden.bindChildren());

  BidirectionalGruNode mismatched(&backend);
  // Each half binds by itself. The pair is refused because one takes frames of 4 and the other
  // frames of 5.
  EXPECT_FALSE(attach(mismatched, nodes(makeGru(w, 4, 3), makeGru(w, 5, 3))));
}

// Every output frame against y[t] = sum over i, j with i s + j d = t of W_j x_i, plus b.
TEST_P(DenseLayers, TransposedConvMatchesADirectTransposedConvolution) {
  struct Case {
    int k, s, d;
  };
  // The cases cover overlap and gaps. With k 3, s 2, d 1, frame 2 sums tap 2 of input 0 and tap 0
  // of input 1. With k 2, s 4, d 3, products land only on frames 0, 3, 4, 7 and so on, and those
  // between hold the bias alone.
  for (const Case c : {Case{3, 2, 1}, Case{4, 2, 2}, Case{1, 3, 1}, Case{2, 4, 3}, Case{3, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "k " << c.k << " s " << c.s << " d " << c.d);
    TransposedConvNode node(&backend, ConvConfig{c.k, c.s, 0, c.d, 1});
    // One 3 x 2 matrix per tap, in tap order, and then the bias at index k, where the check below
    // looks it up.
    for (int t = 0; t < c.k; ++t) node.children.push_back(w.matrix(3, 2));
    node.children.push_back(w.vector(3));
    ASSERT_TRUE(node.bindChildren());
    EXPECT_EQ(node.strideDenominator(), c.s);
    EXPECT_EQ(node.latency(), 0);
    const int frames = 6;
    const Frames stream = randomFrames(random, frames, 2);
    const Frames got = runStream(node, stream, oneBlock(frames), &backend);
    const int span = (c.k - 1) * c.d + 1;
    // The last input starts at frame (frames - 1) s and reaches span frames: k 3, s 2, d 1 gives 5
    // * 2 + 3 = 13.
    ASSERT_EQ(static_cast<int>(got.size()), (frames - 1) * c.s + span);
    for (int t = 0; t < static_cast<int>(got.size()); ++t) {
      for (int r = 0; r < 3; ++r) {
        // Starting from the bias means that a frame no product reaches must still carry it.
        double expected = dynamic_cast<VectorParamNode&>(*node.child(static_cast<std::size_t>(c.k))).tensor()->get(r);
        for (int i = 0; i < frames; ++i)
          for (int j = 0; j < c.k; ++j) {
            if (i * c.s + j * c.d != t) continue;
            const DenseMatrix& m =
                *dynamic_cast<MatrixParamNode&>(*node.child(static_cast<std::size_t>(j))).denseMatrix();
            for (int col = 0; col < 2; ++col) expected += m.get(r, col) * stream[i][static_cast<std::size_t>(col)];
          }
        EXPECT_NEAR(got[static_cast<std::size_t>(t)][static_cast<std::size_t>(r)], expected, 1e-5);
      }
    }
  }
}

TEST_P(DenseLayers, TransposedConvWithOneTapAndStrideTwoEmitsTwoFramesPerInput) {
  TransposedConvNode node(&backend, ConvConfig{1, 2, 0, 1, 1});
  ASSERT_TRUE(attach(node, nodes(w.matrix(2, 2))));
  TensorList output;
  std::vector<std::size_t> counts;
  for (int i = 0; i < 5; ++i) {
    TensorList one = listOf(randomFrames(random, 1, 2));
    node.process(output, one);
    // output is reused from call to call, so a count of 2 that does not grow also shows that
    // process replaces the old frames instead of appending.
    counts.push_back(output.size());
  }
  TensorList end = listOf({}, true);
  node.process(output, end);
  counts.push_back(output.size());
  // The frame between two inputs holds no tap product and leaves with the next input; the
  // end of the stream drops the one after the last input.
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 2, 2, 2, 0}));
  TensorList block = listOf(randomFrames(random, 4, 2));
  node.reset();
  node.process(output, block);
  // Four inputs land on frames 0, 2, 4 and 6, which makes 7 frames. An eighth would mean that the
  // gap frame before the first input had survived the reset.
  EXPECT_EQ(output.size(), 7u);
}

TEST_P(DenseLayers, LinearAddsItsBiasAndChecksItsChildren) {
  LinearNode linear(&backend);
  // The matrix values are given row by row. Input (1, 0, -1) gives 1 - 3 + 0.5 = -1.5 and 4 - 6 -
  // 1 = -3.
  ASSERT_TRUE(attach(linear, nodes(w.matrixOf(2, 3, {1, 2, 3, 4, 5, 6}), w.vectorOf({0.5f, -1.0f}))));
  EXPECT_EQ(linear.inputSize(), 3);
  EXPECT_EQ(linear.outputSize(), 2);
  TensorList input = listOf({{1, 0, -1}, {2, 1, 0}}, true), output;
  linear.process(output, input);
  ASSERT_EQ(output.size(), 2u);
  EXPECT_TRUE(output.endOfStream);
  EXPECT_EQ(valuesOf(output[0]), (std::vector<float>{-1.5f, -3.0f}));
  EXPECT_EQ(valuesOf(output[1]), (std::vector<float>{4.5f, 12.0f}));
  // With true as the last argument the result is added to what output[0] already holds, bias
  // included, so both values double.
  linear.applyOne(output[0], input[0], true);
  EXPECT_EQ(valuesOf(output[0]), (std::vector<float>{-3.0f, -6.0f}));

  LinearNode noBias(&backend);
  // An EmptyNode in the bias slot means no bias. A bias whose length differs from the row count, a
  // swapped pair or a third child is refused below.
  EXPECT_TRUE(attach(noBias, nodes(w.matrix(2, 3), std::make_unique<EmptyNode>(&backend))));
  LinearNode wrongBias(&backend);
  EXPECT_FALSE(attach(wrongBias, nodes(w.matrix(2, 3), w.vector(3))));
  LinearNode vectorFirst(&backend);
  EXPECT_FALSE(attach(vectorFirst, nodes(w.vector(2), w.matrix(2, 3))));
  LinearNode three(&backend);
  EXPECT_FALSE(attach(three, nodes(w.matrix(2, 3), w.vector(2), w.vector(2))));
}

TEST_P(DenseLayers, ScaleShiftMultipliesThenAdds) {
  ScaleShiftNode node(&backend);
  ASSERT_TRUE(attach(node, nodes(w.vectorOf({2, -1, 0.5f}), w.vectorOf({1, 1, -1}))));
  TensorList input = listOf({{1, 2, 4}}), output;
  node.process(output, input);
  // The order shows in the first value: 1 * 2 + 1 = 3, while adding first would give (1 + 1) * 2 =
  // 4.
  EXPECT_EQ(valuesOf(output[0]), (std::vector<float>{3, -1, 1}));
  ScaleShiftNode unequal(&backend);
  EXPECT_FALSE(attach(unequal, nodes(w.vector(3), w.vector(2))));
}

TEST_P(DenseLayers, EmbeddingRoundsHalfAwayFromZeroAndClampsIndices) {
  // Rounding halves to the even neighbour would give 2 and -2 here, and so pick another entry.
  EXPECT_EQ(EmbeddingNode::roundHalfAway(2.5f), 3.0f);
  EXPECT_EQ(EmbeddingNode::roundHalfAway(-2.5f), -3.0f);
  EXPECT_EQ(EmbeddingNode::roundHalfAway(2.4999f), 2.0f);

  EmbeddingNode node(&backend);
  // Entries are columns: entry e = (10 e, 10 e + 1).
  ASSERT_TRUE(attach(node, nodes(w.matrixOf(2, 4, {0, 10, 20, 30, 1, 11, 21, 31}))));
  EXPECT_EQ(node.entryCount(), 4);
  EXPECT_EQ(node.entrySize(), 2);
  // Each value of a frame is an index, and its entries are joined into one output frame, so three
  // indices give six values. 2.5 rounds to entry 3, -0.4 to entry 0, 1e9 is clamped to the last
  // entry, and -2.5 and NaN both end at entry 0.
  TensorList input = listOf({{2.5f}, {1.0f, -0.4f, 1e9f}, {-2.5f}, {std::nanf("")}}), output;
  node.process(output, input);
  ASSERT_EQ(output.size(), 4u);
  EXPECT_EQ(valuesOf(output[0]), (std::vector<float>{30, 31}));
  EXPECT_EQ(valuesOf(output[1]), (std::vector<float>{10, 11, 0, 1, 30, 31}));
  EXPECT_EQ(valuesOf(output[2]), (std::vector<float>{0, 1}));
  EXPECT_EQ(valuesOf(output[3]), (std::vector<float>{0, 1}));

  EmbeddingNode vectorChild(&backend);
  EXPECT_FALSE(attach(vectorChild, nodes(w.vector(4))));
}

TEST_P(DenseLayers, GluHalvesTheFrameAndGatesTheFirstHalf) {
  GluNode glu(&backend);
  // Five values split into halves of 2, and the odd last value, 9, is ignored. The result is 1 *
  // sigmoid(0.5) = 0.622 and -2 * sigmoid(3) = -1.905.
  TensorList input = listOf({{1, -2, 0.5f, 3, 9}}), output;
  glu.process(output, input);
  ASSERT_EQ(output.size(), 1u);
  ASSERT_EQ(output[0].size(), 2);
  EXPECT_NEAR(output[0].get(0), 1.0 / (1.0 + std::exp(-0.5)), activationTolerance(1e-7));
  EXPECT_NEAR(output[0].get(1), -2.0 / (1.0 + std::exp(-3.0)), activationTolerance(2e-7));
}

// Every test above runs once per backend. gtest puts the label into the test name, so labels must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Backends, DenseLayers,
                         ::testing::Values(BackendKind::kScalar, BackendKind::kPacked, BackendKind::kJit),
                         [](const auto& param) { return backendLabel(param.param); });

}  // namespace
}  // namespace morvanta
