/*
 * Checks four streaming filter layers: a depthwise frame convolution, an analysis and a synthesis
 * filter bank, and a recursive filter. Helpers build bound nodes from generated or given weights,
 * and the tests push a stream through them and compare the result with a plain reference
 * computation, an expected frame count or the original input. Random streams use fixed seeds, so a
 * failure can be repeated. Other tests attach malformed children or pass a malformed configuration
 * and expect a refusal.
 */
#include <gtest/gtest.h>

#include <bit>

#include "engine/modules/DepthwiseFrameConvNode.h"
#include "engine/modules/FilterBankAnalysisNode.h"
#include "engine/modules/FilterBankSynthesisNode.h"
#include "engine/modules/RecursiveFilterNode.h"
#include "support/LayerTestKit.h"

namespace morvanta {
namespace {

using namespace test;

// Builds a bound node from three children in fixed order: a group with one vector per tap, then
// the scale, then the bias. directDepthwise reads them back by these positions, so the order must
// match in both places.
std::unique_ptr<DepthwiseFrameConvNode> depthwise(Weights& w, int taps, int width) {
  auto node = std::make_unique<DepthwiseFrameConvNode>(w.backend());
  std::vector<std::unique_ptr<GraphNode>> tapNodes;
  for (int t = 0; t < taps; ++t) tapNodes.push_back(w.vector(width));
  EXPECT_TRUE(attach(*node, nodes(w.group(std::move(tapNodes)), w.vector(width), w.vector(width))));
  return node;
}

// The depthwise filter over the stream with (K - 1) / 2 copies of the first frame before
// it and K / 2 copies of the last after it.
Frames directDepthwise(const DepthwiseFrameConvNode& node, const Frames& stream) {
  const auto& group = *node.child(0);
  const int k = static_cast<int>(group.childCount());
  const VectorTensor& scale = *dynamic_cast<const VectorParamNode&>(*node.child(1)).tensor();
  const VectorTensor& bias = *dynamic_cast<const VectorParamNode&>(*node.child(2)).tensor();
  // The padding adds (K - 1) / 2 + K / 2 = K - 1 frames, which keeps the output as long as the
  // input. For K = 4 that is one frame before and two after.
  Frames padded(static_cast<std::size_t>((k - 1) / 2), stream.front());
  padded.insert(padded.end(), stream.begin(), stream.end());
  padded.insert(padded.end(), static_cast<std::size_t>(k / 2), stream.back());
  Frames result;
  // The bound compares start + K with the size instead of subtracting, because the sizes are
  // unsigned and a difference could wrap around.
  for (std::size_t start = 0; start + static_cast<std::size_t>(k) <= padded.size(); ++start) {
    std::vector<float> y(stream[0].size());
    for (std::size_t c = 0; c < y.size(); ++c) {
      // Summed in double, so that rounding in the reference stays well below the tolerance of the
      // comparison.
      double sum = 0.0;
      for (int i = 0; i < k; ++i)
        sum += dynamic_cast<const VectorParamNode&>(*group.child(static_cast<std::size_t>(i)))
                   .tensor()
                   ->get(static_cast<int>(c)) *
               padded[start + static_cast<std::size_t>(i)][c];
      // The scale applies to the finished sum, and the bias is added afterwards, unscaled.
      y[c] = static_cast<float>(sum * scale.get(static_cast<int>(c)) + bias.get(static_cast<int>(c)));
    }
    result.push_back(y);
  }
  return result;
}

TEST(Filters, DepthwiseGivesOneOutputPerFrameWithItsEdgesReplicated) {
  PortableBackend backend;
  Weights w(&backend);
  std::mt19937 random(2);
  for (int k : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(testing::Message() << "K " << k);
    auto node = depthwise(w, k, 3);
    // An output frame needs K / 2 frames after its own: 0 for K = 1, 1 for K = 2 or 3, and 2 for K
    // = 4 or 5.
    EXPECT_EQ(node->latency(), k / 2);
    // Streams of one or two frames are shorter than the larger windows, so there the window
    // reaches past both ends and the replicated edges carry much of the sum.
    for (int frames : {1, 2, 9}) {
      const Frames stream = randomFrames(random, frames, 3);
      const Frames got = runStream(*node, stream, oneBlock(frames), &backend);
      ASSERT_EQ(got.size(), static_cast<std::size_t>(frames));
      EXPECT_LE(maxRelativeDifference(got, directDepthwise(*node, stream)), 1e-6);
    }
  }
}

TEST(Filters, DepthwiseBindRejectsMalformedTaps) {
  PortableBackend backend;
  Weights w(&backend);
  // Each node below breaks one rule: at least one tap, equal tap widths, a bias of the same width,
  // a group as first child, and three children in total.
  DepthwiseFrameConvNode noTaps(&backend);
  EXPECT_FALSE(attach(noTaps, nodes(w.group({}), w.vector(3), w.vector(3))));
  DepthwiseFrameConvNode wrongTap(&backend);
  EXPECT_FALSE(attach(wrongTap, nodes(w.group(nodes(w.vector(3), w.vector(2))), w.vector(3), w.vector(3))));
  DepthwiseFrameConvNode wrongBias(&backend);
  EXPECT_FALSE(attach(wrongBias, nodes(w.group(nodes(w.vector(3))), w.vector(3), w.vector(4))));
  DepthwiseFrameConvNode notGroup(&backend);
  EXPECT_FALSE(attach(notGroup, nodes(w.vector(3), w.vector(3), w.vector(3))));
  DepthwiseFrameConvNode twoChildren(&backend);
  EXPECT_FALSE(attach(twoChildren, nodes(w.group(nodes(w.vector(3))), w.vector(3))));
}

// Builds a bound filter bank of either kind with one child vector per band, so the number of
// filters sets K and their common length sets d.
template <typename Bank>
std::unique_ptr<Bank> bank(Weights& w, const std::vector<std::vector<float>>& filters) {
  auto node = std::make_unique<Bank>(w.backend());
  for (const auto& f : filters) node->children.push_back(w.vectorOf(f));
  EXPECT_TRUE(node->bindChildren());
  return node;
}

TEST(Filters, FilterBankRingSizesAndTiming) {
  PortableBackend backend;
  Weights w(&backend);
  auto wide = bank<FilterBankAnalysisNode>(w, std::vector<std::vector<float>>(2, std::vector<float>(1024, 0.0f)));
  // The ring has 1024 slots for d = 1024 but still 512 for d = 31. The latency is (d - 1) / 2 in
  // both cases, 511 and 15, and the stride equals the number of bands.
  EXPECT_EQ(wide->ringSize(), 1024u);
  EXPECT_EQ(wide->latency(), 511);
  EXPECT_EQ(wide->strideNumerator(), 2);
  auto narrow = bank<FilterBankSynthesisNode>(w, std::vector<std::vector<float>>(4, std::vector<float>(31, 0.0f)));
  EXPECT_EQ(narrow->ringSize(), 512u);
  EXPECT_EQ(narrow->latency(), 15);
  EXPECT_EQ(narrow->strideDenominator(), 4);

  // The counter starts at d / 2: the first frame follows the n-th sample, n the smallest
  // n >= 1 with d / 2 + n a multiple of K.
  struct Case {
    int k, d, n;
  };
  // For K = 4 and d = 7 the counter starts at 3, and one sample brings it to 4, so n = 1. For d =
  // 8 it starts at 4 and needs four more to reach 8.
  for (const Case c : {Case{4, 7, 1}, Case{4, 8, 4}, Case{3, 10, 1}, Case{5, 4, 3}, Case{2, 1, 2}}) {
    SCOPED_TRACE(testing::Message() << "K " << c.k << " d " << c.d);
    auto node = bank<FilterBankAnalysisNode>(
        w, std::vector<std::vector<float>>(static_cast<std::size_t>(c.k),
                                           std::vector<float>(static_cast<std::size_t>(c.d), 1.0f)));
    TensorList output;
    int first = 0;
    // Feeds single samples until a frame appears. The loop stops at that point, so output still
    // holds the first frame for the size check below; the limit of 3 x K ends the search if no
    // frame comes.
    for (int sample = 1; sample <= 3 * c.k && first == 0; ++sample) {
      TensorList one = listOf(&backend, {{1.0f}});
      node->process(output, one);
      if (!output.empty()) first = sample;
    }
    EXPECT_EQ(first, c.n);
    ASSERT_EQ(output[0].size(), c.k);
  }
}

TEST(Filters, FilterBankBindRejectsMalformedBanks) {
  PortableBackend backend;
  Weights w(&backend);
  // The refused banks have no filter at all, filters of unequal length, a filter of length zero,
  // or a matrix among the vectors.
  FilterBankAnalysisNode empty(&backend);
  EXPECT_FALSE(empty.bindChildren());
  FilterBankSynthesisNode unequal(&backend);
  EXPECT_FALSE(attach(unequal, nodes(w.vector(8), w.vector(7))));
  FilterBankAnalysisNode zeroLength(&backend);
  EXPECT_FALSE(attach(zeroLength, nodes(w.vector(0))));
  FilterBankAnalysisNode matrix(&backend);
  EXPECT_FALSE(attach(matrix, nodes(w.vector(4), w.matrix(4, 1))));
}

TEST(Filters, AnalysisThenSynthesisWithUnitImpulsesReproducesTheInput) {
  PortableBackend backend;
  Weights w(&backend);
  for (int k : {2, 4, 5}) {
    SCOPED_TRACE(testing::Message() << "K " << k);
    // Band j picks the j-th of the last K samples and puts it back in place.
    std::vector<std::vector<float>> impulses(static_cast<std::size_t>(k),
                                             std::vector<float>(static_cast<std::size_t>(k), 0.0f));
    for (int j = 0; j < k; ++j) impulses[static_cast<std::size_t>(j)][static_cast<std::size_t>(j)] = 1.0f;
    auto analysis = bank<FilterBankAnalysisNode>(w, impulses);
    auto synthesis = bank<FilterBankSynthesisNode>(w, impulses);
    std::mt19937 random(static_cast<std::uint32_t>(k));
    const int count = 60 * k;
    const Frames samples = randomFrames(random, count, 1);
    const Frames bands = runStream(*analysis, samples, oneBlock(count), &backend);
    const Frames restored = runStream(*synthesis, bands, oneBlock(static_cast<int>(bands.size())), &backend);
    // One constant delay, found from the first sample, holds across the whole middle.
    int delay = -1;
    // Two neighbouring samples must match, which makes a chance hit unlikely. The size condition
    // comes first, so the reads at d + 2K and d + 2K + 1 stay inside the restored stream.
    for (int d = 0; d < 3 * k && delay < 0; ++d)
      if (restored.size() > static_cast<std::size_t>(d + 4 * k) &&
          restored[static_cast<std::size_t>(d + 2 * k)] == samples[2 * static_cast<std::size_t>(k)] &&
          restored[static_cast<std::size_t>(d + 2 * k + 1)] == samples[2 * static_cast<std::size_t>(k) + 1])
        delay = d;
    ASSERT_GE(delay, 0);
    // The first and last 2K samples are left out, since the ends of the stream need not be
    // restored. Exact equality is fair because the impulses only multiply by 1 or 0.
    for (int t = 2 * k; t + delay < static_cast<int>(restored.size()) && t < count - 2 * k; ++t)
      EXPECT_EQ(restored[static_cast<std::size_t>(t + delay)], samples[static_cast<std::size_t>(t)]) << "sample " << t;
  }
}

TEST(Filters, RecursiveFilterIsAGainOrADirectRecursion) {
  PortableBackend backend;
  Weights w(&backend);
  std::mt19937 random(6);
  const Frames samples = randomFrames(random, 50, 1);

  // With a single coefficient there is no past output to feed back, and the layer only applies its
  // gain. The 0.3 has no effect on the result.
  RecursiveFilterNode gain(&backend, 2.5f);
  ASSERT_TRUE(attach(gain, nodes(w.vectorOf({0.3f}))));
  EXPECT_TRUE(gain.processesInPlace());
  const Frames scaled = runStream(gain, samples, oneBlock(50), &backend);
  for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(scaled[i][0], 2.5f * samples[i][0]);

  RecursiveFilterNode pole(&backend, 0.5f);
  ASSERT_TRUE(attach(pole, nodes(w.vectorOf({1.0f, -0.9f}))));
  const Frames filtered = runStream(pole, samples, oneBlock(50), &backend);
  float y = 0.0f;
  for (std::size_t i = 0; i < 50; ++i) {
    // Coefficients after the first are subtracted, so -0.9 adds 0.9 times the previous output. An
    // input of 1 followed by 0 would give 0.5 and then 0.45.
    y = 0.5f * samples[i][0] + 0.9f * y;
    EXPECT_FLOAT_EQ(filtered[i][0], y);
  }

  // In place, on one list.
  TensorList block = listOf(&backend, samples);
  // The recursion carries its past output from call to call, so it must start from zero again to
  // repeat the earlier result exactly.
  pole.reset();
  pole.process(block, block);
  EXPECT_EQ(framesOf(block), filtered);

  RecursiveFilterNode none(&backend, 1.0f);
  EXPECT_FALSE(attach(none, nodes(w.vectorOf({}))));
  RecursiveFilterNode two(&backend, 1.0f);
  EXPECT_FALSE(attach(two, nodes(w.vectorOf({1.0f}), w.vectorOf({1.0f}))));
}

TEST(Filters, RecursiveFilterFactoryNeedsExactlyOneFiniteGain) {
  PortableBackend backend;
  // The gain travels as the raw bits of a float in one 32-bit word. The size argument counts
  // bytes, so 4 is accepted, while 8 and 0 are refused even though the first word holds a valid
  // gain.
  const std::uint32_t words[2] = {std::bit_cast<std::uint32_t>(0.75f), 0};
  auto node = makeRecursiveFilterNode(&backend, words, 4, {});
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(dynamic_cast<RecursiveFilterNode&>(*node).gain(), 0.75f);
  EXPECT_EQ(makeRecursiveFilterNode(&backend, words, 8, {}), nullptr);
  EXPECT_EQ(makeRecursiveFilterNode(&backend, words, 0, {}), nullptr);
  const std::uint32_t nan = std::bit_cast<std::uint32_t>(std::nanf(""));
  EXPECT_EQ(makeRecursiveFilterNode(&backend, &nan, 4, {}), nullptr);
}

}  // namespace
}  // namespace morvanta
