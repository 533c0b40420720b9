/*
 * Tests the streaming convolution node against a plain convolution computed over the whole stream
 * at once. matrixConv builds and binds a node, runStream or process feeds it frames, and
 * directConvolution reads the same weights back from the node's children to compute the expected
 * output. Further tests fix when output appears, which child lists bind and when weights are
 * packed. The suite runs on the scalar and the packed back end, so results are compared within a
 * relative tolerance.
 */
#include <gtest/gtest.h>

#include "engine/modules/ConvNode.h"
#include "engine/modules/EmptyNode.h"
#include "engine/modules/TransposedConvNode.h"
#include "engine/tensor/WeightTensor.h"
#include "support/LayerTestKit.h"

namespace morvanta {
namespace {

using namespace test;

// Attaches one out x in matrix per tap and then the optional bias, and binds last because binding
// checks the finished child list. A failed bind is recorded as a test failure, but the node is
// still returned: the ASSERT macros cannot be used in a function that returns a value.
std::unique_ptr<ConvNode> matrixConv(Weights& w, ConvConfig config, int in, int out, bool bias) {
  auto node = std::make_unique<ConvNode>(w.backend(), config, ConvNode::kMatrixTaps);
  for (int t = 0; t < config.kernelLength; ++t) node->children.push_back(w.matrix(out, in));
  if (bias) node->children.push_back(w.vector(out));
  EXPECT_TRUE(node->bindChildren());
  return node;
}

// The convolution computed directly over the stream with `padding` zero frames at each end.
Frames directConvolution(const ConvNode& node, const Frames& stream) {
  const ConvConfig& c = node.config();
  const int in = node.inputSize(), out = node.outputSize();
  Frames padded(static_cast<std::size_t>(c.padding), std::vector<float>(static_cast<std::size_t>(in), 0.0f));
  padded.insert(padded.end(), stream.begin(), stream.end());
  padded.insert(padded.end(), static_cast<std::size_t>(c.padding),
                std::vector<float>(static_cast<std::size_t>(in), 0.0f));
  const VectorTensor* bias = nullptr;
  std::vector<const GraphNode*> taps;
  // Sorts the children into taps and bias. With vector taps the first kernelLength vectors are
  // taps and a further one is the bias; otherwise any vector is the bias, wherever it stands. The
  // test is for kVectorTaps, not kMatrixTaps, because binding may have switched a matrix node to
  // kPackedTaps. An EmptyNode matches neither branch, leaving bias null.
  for (std::size_t i = 0; i < node.childCount(); ++i) {
    if (const auto* v = dynamic_cast<const VectorParamNode*>(node.child(i))) {
      if (node.tapMode() == ConvNode::kVectorTaps && taps.size() < static_cast<std::size_t>(c.kernelLength))
        taps.push_back(v);
      else
        bias = v->tensor();
    } else if (dynamic_cast<const MatrixParamNode*>(node.child(i))) {
      taps.push_back(node.child(i));
    }
  }
  Frames result;
  // A window counts only if its last tap lies inside the padded stream; a stream that is too short
  // gives no frames. With kernel 3, stride 2, padding 2 and dilation 1, 19 frames become 23, and
  // the starts 0, 2, ..., 20 give 11 outputs.
  for (long long start = 0;
       start + static_cast<long long>(c.kernelLength - 1) * c.dilation < static_cast<long long>(padded.size());
       start += c.stride) {
    std::vector<double> y(static_cast<std::size_t>(out), 0.0);
    for (int t = 0; t < c.kernelLength; ++t) {
      const std::vector<float>& x = padded[static_cast<std::size_t>(start + t * c.dilation)];
      if (const auto* m = dynamic_cast<const MatrixParamNode*>(taps[static_cast<std::size_t>(t)])) {
        for (int r = 0; r < out; ++r)
          for (int k = 0; k < in; ++k)
            y[static_cast<std::size_t>(r)] += m->denseMatrix()->get(r, k) * x[static_cast<std::size_t>(k)];
      } else {
        const VectorTensor* v = dynamic_cast<const VectorParamNode*>(taps[static_cast<std::size_t>(t)])->tensor();
        // Vector taps work channel by channel: output r depends on input r alone, so input and
        // output have the same width.
        for (int r = 0; r < out; ++r) y[static_cast<std::size_t>(r)] += v->get(r) * x[static_cast<std::size_t>(r)];
      }
    }
    std::vector<float> frame(static_cast<std::size_t>(out));
    for (int r = 0; r < out; ++r)
      frame[static_cast<std::size_t>(r)] =
          static_cast<float>(y[static_cast<std::size_t>(r)] + (bias ? bias->get(r) : 0.0f));
    result.push_back(frame);
  }
  return result;
}

class ConvLayers : public ::testing::TestWithParam<BackendKind> {
 protected:
  // Members are constructed in this order and destroyed in reverse, so the backend must stay above
  // the weights that hold its address.
  CountingBackend backend{GetParam()};
  Weights w{&backend, 17};
  std::mt19937 random{23};
};

TEST_P(ConvLayers, MatchesADirectConvolutionWithPaddingStrideAndDilation) {
  struct Case {
    ConvConfig config;
    bool perChannel;
  };
  // The config values are kernel length, stride, padding, dilation and channels. The set includes
  // a stride larger than the kernel: {1, 4, 0, 1, 1} uses frames 0, 4, 8, 12 and 16 of the 19 and
  // skips the rest.
  for (const Case c : {Case{{3, 1, 0, 2, 1}, false}, Case{{3, 2, 2, 1, 1}, false}, Case{{2, 3, 1, 2, 1}, false},
                       Case{{1, 4, 0, 1, 1}, false}, Case{{4, 2, 3, 3, 1}, false}, Case{{3, 2, 1, 2, 5}, true},
                       Case{{2, 1, 0, 1, 5}, true}}) {
    const ConvConfig& k = c.config;
    SCOPED_TRACE(testing::Message() << "k " << k.kernelLength << " s " << k.stride << " p " << k.padding << " d "
                                    << k.dilation << (c.perChannel ? " per channel" : ""));
    std::unique_ptr<ConvNode> node;
    if (c.perChannel) {
      node = std::make_unique<ConvNode>(&backend, k, ConvNode::kVectorTaps);
      for (int t = 0; t < k.kernelLength; ++t) node->children.push_back(w.vector(k.channels));
      node->children.push_back(w.vector(k.channels));
      ASSERT_TRUE(node->bindChildren());
      EXPECT_TRUE(node->processesInPlace());
    } else {
      node = matrixConv(w, k, 4, 3, true);
      EXPECT_FALSE(node->processesInPlace());
    }
    // Stride and padding do not enter the latency: kernel 4 with dilation 3 gives 9, although that
    // case also has stride 2 and padding 3.
    EXPECT_EQ(node->latency(), (k.kernelLength - 1) * k.dilation);
    EXPECT_EQ(node->strideNumerator(), k.stride);
    EXPECT_EQ(node->strideDenominator(), 1);
    const Frames stream = randomFrames(random, 19, node->inputSize());
    const Frames got = runStream(*node, stream, oneBlock(19), &backend);
    const Frames expected = directConvolution(*node, stream);
    EXPECT_LE(maxRelativeDifference(got, expected), 1e-5);
  }
}

TEST_P(ConvLayers, WindowTimingOfTheWorkedExamples) {
  // k 3, d 2: latency 4; four frames give nothing, the fifth gives one output over frames 0, 2, 4.
  auto dilated = matrixConv(w, {3, 1, 0, 2, 1}, 2, 2, false);
  EXPECT_EQ(dilated->latency(), 4);
  const Frames stream = randomFrames(random, 6, 2);
  TensorList output;
  TensorList four = listOf(&backend, Frames(stream.begin(), stream.begin() + 4));
  dilated->process(output, four);
  EXPECT_TRUE(output.empty());
  TensorList fifth = listOf(&backend, {stream[4]});
  dilated->process(output, fifth);
  ASSERT_EQ(output.size(), 1u);
  // Six frames with a reach of 4 leave the starts 0 and 1, so expected holds exactly the two
  // frames compared below.
  const Frames expected = directConvolution(*dilated, stream);
  EXPECT_LE(maxRelativeDifference(framesOf(output), {expected[0]}), 1e-6);
  // Frame 0 was released: the sixth frame completes the window over frames 1, 3, 5.
  TensorList sixth = listOf(&backend, {stream[5]});
  dilated->process(output, sixth);
  ASSERT_EQ(output.size(), 1u);
  EXPECT_LE(maxRelativeDifference(framesOf(output), {expected[1]}), 1e-6);

  // Stride 2: seven frames give windows at 0, 2 and 4 and release six; the seventh waits.
  auto strided = matrixConv(w, {3, 2, 0, 1, 1}, 2, 2, false);
  const Frames nine = randomFrames(random, 9, 2);
  TensorList seven = listOf(&backend, Frames(nine.begin(), nine.begin() + 7));
  strided->process(output, seven);
  EXPECT_EQ(output.size(), 3u);
  TensorList two = listOf(&backend, {nine[7], nine[8]});
  strided->process(output, two);
  ASSERT_EQ(output.size(), 1u);
  // The waiting frame 6 joins frames 7 and 8 to form the window at start 6. That is the fourth
  // window after 0, 2 and 4, hence index 3.
  EXPECT_LE(maxRelativeDifference(framesOf(output), {directConvolution(*strided, nine)[3]}), 1e-6);
}

TEST_P(ConvLayers, PaddingAddsZeroFramesAtBothEnds) {
  const int p = 2;
  auto node = matrixConv(w, {3, 1, p, 1, 1}, 2, 2, false);
  // Without bias an all-zero window gives exactly zero; the padded stream of 1 frame
  // yields 1 + 2p - 2 outputs, the first using two zero frames.
  const Frames stream = {{1.0f, 2.0f}};
  int ends = 0;
  const Frames got = runStream(*node, stream, oneBlock(1), &backend, &ends);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(1 + 2 * p - 2));
  EXPECT_EQ(ends, 1);
  EXPECT_LE(maxRelativeDifference(got, directConvolution(*node, stream)), 1e-6);
  // Before the end only the lead padding is queued.
  node->reset();
  TensorList output, one = listOf(&backend, stream);
  node->process(output, one);
  // Two lead zeros and one real frame fill a single window of 3. The other two of the three
  // outputs above need the zeros that are added at the end of the stream.
  EXPECT_EQ(output.size(), 1u);
  EXPECT_FALSE(output.endOfStream);
}

TEST_P(ConvLayers, VectorTapBindAcceptsKOrKPlusOneChildren) {
  for (int count = 0; count <= 6; ++count) {
    ConvNode node(&backend, {3, 1, 0, 1, 4}, ConvNode::kVectorTaps);
    for (int i = 0; i < count; ++i) node.children.push_back(w.vector(4));
    EXPECT_EQ(node.bindChildren(), count == 3 || count == 4) << count << " children";
  }
  // An EmptyNode in the bias position binds and means that there is no bias.
  ConvNode emptyBias(&backend, {2, 1, 0, 1, 4}, ConvNode::kVectorTaps);
  EXPECT_TRUE(attach(emptyBias, nodes(w.vector(4), w.vector(4), std::make_unique<EmptyNode>(&backend))));
  ConvNode wrongSize(&backend, {2, 1, 0, 1, 4}, ConvNode::kVectorTaps);
  EXPECT_FALSE(attach(wrongSize, nodes(w.vector(4), w.vector(3))));
  ConvNode matrixTap(&backend, {2, 1, 0, 1, 4}, ConvNode::kVectorTaps);
  EXPECT_FALSE(attach(matrixTap, nodes(w.vector(4), w.matrix(4, 4))));
}

TEST_P(ConvLayers, MatrixTapBindRules) {
  ConvNode tooFew(&backend, {3, 1, 0, 1, 1}, ConvNode::kMatrixTaps);
  EXPECT_FALSE(attach(tooFew, nodes(w.matrix(2, 3), w.matrix(2, 3))));
  ConvNode unequal(&backend, {2, 1, 0, 1, 1}, ConvNode::kMatrixTaps);
  EXPECT_FALSE(attach(unequal, nodes(w.matrix(2, 3), w.matrix(3, 3))));
  ConvNode twoBiases(&backend, {1, 1, 0, 1, 1}, ConvNode::kMatrixTaps);
  EXPECT_FALSE(attach(twoBiases, nodes(w.vector(2), w.matrix(2, 3), w.vector(2))));
  // The matrix maps 3 inputs to 2 outputs, and the bias must match the outputs; a size of 3 fits
  // only the input side.
  ConvNode wrongBias(&backend, {1, 1, 0, 1, 1}, ConvNode::kMatrixTaps);
  EXPECT_FALSE(attach(wrongBias, nodes(w.matrix(2, 3), w.vector(3))));
  // The null child is pushed directly and must make the bind return false, not crash.
  ConvNode nullChild(&backend, {1, 1, 0, 1, 1}, ConvNode::kMatrixTaps);
  nullChild.children.push_back(nullptr);
  EXPECT_FALSE(nullChild.bindChildren());
  ConvNode biasFirst(&backend, {2, 1, 0, 1, 1}, ConvNode::kMatrixTaps);
  EXPECT_TRUE(attach(biasFirst, nodes(w.vector(2), w.matrix(2, 3), w.matrix(2, 3))));
  TransposedConvNode transposed(&backend, {2, 2, 0, 1, 1});
  EXPECT_FALSE(attach(transposed, nodes(w.matrix(2, 3), w.matrix(2, 2))));
}

TEST_P(ConvLayers, PacksOnlyWhereTheBackEndOffersPacking) {
  auto node = matrixConv(w, {3, 2, 1, 1, 1}, 5, 4, true);
  const bool packing = GetParam() == BackendKind::kPacked;
  // The node asks for packing once as a whole, not once per tap: three matrices lead to one
  // request.
  EXPECT_EQ(backend.packRequests, packing ? 1 : 0);
  // A request may yield no packed weights, in which case the node has to stay in matrix mode.
  // Where packing succeeds, the store still counts four tensors, the three taps and the bias.
  if (node->packedWeights() != nullptr) {
    EXPECT_EQ(node->tapMode(), ConvNode::kPackedTaps);
    EXPECT_EQ(w.store().tensorCount(), 4u);  // the packed weights stay out of the store
  } else {
    EXPECT_EQ(node->tapMode(), ConvNode::kMatrixTaps);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConvLayers, ::testing::Values(BackendKind::kScalar, BackendKind::kPacked),
                         [](const auto& param) { return backendLabel(param.param); });

}  // namespace
}  // namespace morvanta
