/*
 * Builds small models around a BandMergeNode, runs frames through them and compares the merged
 * output with values worked out by hand. Constant layers stand in for the band networks, so an
 * expected value follows from the band edges, the fades and the block levels. The streaming tests
 * call one node repeatedly, because it queues the frames of a fast band until the slower ones
 * catch up. The last test feeds raw parameter words to the factory and then loads models whose
 * children do not fit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/modelwriter/VoiceHostModel.h"
#include "engine/voice/BandMergeNode.h"
#include "tests/engine/voice/VoiceEngineFixtures.h"

namespace morvanta {
namespace {

using test::framesOf;
using test::VoiceLoader;

NodeSpec constantLayer(const std::vector<float>& values) { return build::constantLayer(values, 1); }

// The same, one frame late (a two-tap convolution waits for its window).
NodeSpec lateConstantLayer(const std::vector<float>& values) {
  // With both kernel matrices zero the convolution's output is just the bias vector, so the layer
  // gives `values` whatever the input, and the two-tap window supplies the delay.
  const DenseWeights zeros{static_cast<int>(values.size()), 1, std::vector<float>(values.size(), 0.0f)};
  build::Conv conv;
  conv.kernelLength = 2;
  return build::convMatrix(conv, {build::matrix(zeros), build::matrix(zeros)}, build::vector(values));
}

// outputCount blocks of L values: block i holds `levels[i]`.
std::vector<float> levels(int length, const std::vector<float>& perOutput) {
  // For example, levels(4, {1, 2}) is 1 1 1 1 2 2 2 2: the first block feeds output 0 and the
  // second output 1.
  std::vector<float> values;
  for (float level : perOutput) values.insert(values.end(), static_cast<std::size_t>(length), level);
  return values;
}

// Keeps both output lists across calls. Tests that call run() repeatedly expect one frame each
// time, so mergeBands must replace the old content and not append to it. The array has two
// entries, so the node must be built with two outputs.
struct Merged {
  TensorList first;
  TensorList second;
  void run(BandMergeNode& node, TensorList& input) {
    TensorList* outputs[] = {&first, &second};
    node.mergeBands(outputs, input);
  }
};

TEST(BandMergeNodeTest, OverlappingBandsCrossFade) {
  VoiceLoader loader;
  auto node = loader.loadAs<BandMergeNode>(build::bandMerge(
      2, {{0, 40, 0, 8, constantLayer(levels(40, {1, 2}))}, {32, 80, 8, 0, constantLayer(levels(48, {10, 20}))}}));
  // Each band lists start, end, fade-in and fade-out. Here the low band's fade-out and the high
  // band's fade-in both cover 32 to 39.
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->width(), 80);
  TensorList input = framesOf(loader.backend(), {{0}, {0}});
  Merged merged;
  merged.run(*node, input);
  ASSERT_EQ(merged.first.size(), 2u);
  ASSERT_EQ(merged.second.size(), 2u);
  for (int j = 0; j < 80; ++j) {
    SCOPED_TRACE(j);
    float low = j < 32 ? 1.0f : 0.0f;
    float high = j >= 40 ? 1.0f : 0.0f;
    if (j >= 32 && j < 40) {
      // A fade of 8 values has 7 steps, so both ends are reached exactly: j = 32 is all low and j
      // = 39 all high. At j = 34 the weights are 5/7 and 2/7, and the first output is 5/7 + 20/7 =
      // 25/7.
      low = static_cast<float>(39 - j) / 7.0f;
      high = static_cast<float>(j - 32) / 7.0f;
    }
    // Reading frame 1 of one output and frame 0 of the other covers both frames and both outputs.
    EXPECT_FLOAT_EQ(merged.first[1].get(j), low * 1.0f + high * 10.0f);
    EXPECT_FLOAT_EQ(merged.second[0].get(j), low * 2.0f + high * 20.0f);
  }
}

TEST(BandMergeNodeTest, LateBandHoldsTheOthersBack) {
  VoiceLoader loader;
  auto node = loader.loadAs<BandMergeNode>(build::bandMerge(
      2, {{0, 4, 0, 0, constantLayer(levels(4, {1, 2}))}, {4, 6, 0, 0, lateConstantLayer(levels(2, {3, 4}))}}));
  ASSERT_NE(node, nullptr);
  Merged merged;
  TensorList one = framesOf(loader.backend(), {{0}});
  merged.run(*node, one);
  // The constant band has already delivered its frame, which waits in the queue for the late band.
  EXPECT_EQ(merged.first.size(), 0u);
  EXPECT_EQ(merged.second.size(), 0u);
  // From now on each call completes one frame: the late band's new frame pairs with the constant
  // frame queued a call earlier.
  for (int call = 0; call < 3; ++call) {
    TensorList next = framesOf(loader.backend(), {{0}});
    merged.run(*node, next);
    ASSERT_EQ(merged.first.size(), 1u);
    // Fades of 0 copy the bands unweighted.
    EXPECT_EQ(merged.first[0].toVector(), (std::vector<float>{1, 1, 1, 1, 3, 3}));
    EXPECT_EQ(merged.second[0].toVector(), (std::vector<float>{2, 2, 2, 2, 4, 4}));
  }
  // Reset must clear the queued band frames and the convolution's window too, so the next call is
  // held back like the first.
  node->reset();
  merged.run(*node, one);
  EXPECT_EQ(merged.first.size(), 0u);
}

TEST(BandMergeNodeTest, ShortBandFramesReadZeros) {
  VoiceLoader loader;
  // The layer gives 6 values where 2 x 4 are expected.
  auto node = loader.loadAs<BandMergeNode>(build::bandMerge(2, {{0, 4, 0, 0, constantLayer({1, 2, 3, 4, 5, 6})}}));
  ASSERT_NE(node, nullptr);
  Merged merged;
  TensorList input = framesOf(loader.backend(), {{0}});
  merged.run(*node, input);
  ASSERT_EQ(merged.first.size(), 1u);
  EXPECT_EQ(merged.first[0].toVector(), (std::vector<float>{1, 2, 3, 4}));
  // The six values fill output 0 first; output 1 gets the remaining 5 and 6 and reads zeros for
  // its last two places. The frame counts as short once, not once per missing value.
  EXPECT_EQ(merged.second[0].toVector(), (std::vector<float>{5, 6, 0, 0}));
  EXPECT_EQ(node->shortBandFrames(), 1);
}

TEST(BandMergeNodeTest, ABandThatNeverDeliversBoundsTheOthersQueues) {
  VoiceLoader loader;
  // A plain LayerNode gives no frames: the constant band's queue stops at
  // the lead limit instead of growing with the stream.
  auto node = loader.loadAs<BandMergeNode>(
      build::bandMerge(2, {{0, 4, 0, 0, constantLayer(levels(4, {1, 2}))}, {4, 6, 0, 0, build::layerNode()}}));
  ASSERT_NE(node, nullptr);
  Merged merged;
  // 20 calls of 100 frames make the constant band deliver 2000 frames. kMaxLead of them stay
  // queued and the rest count as dropped.
  TensorList input = framesOf(loader.backend(), std::vector<std::vector<float>>(100, {0.0f}));
  for (int call = 0; call < 20; ++call) {
    merged.run(*node, input);
    EXPECT_EQ(merged.first.size(), 0u);
  }
  EXPECT_EQ(node->droppedBandFrames(), 2000 - static_cast<std::int64_t>(BandMergeNode::kMaxLead));
}

TEST(BandMergeNodeTest, NoBandsMergesNothing) {
  VoiceLoader loader;
  auto node = loader.loadAs<BandMergeNode>(build::bandMerge(2, {}));
  ASSERT_NE(node, nullptr);
  Merged merged;
  // The input carries the end mark, which has to pass through even though no band produces a
  // frame.
  TensorList input = framesOf(loader.backend(), {{0}, {0}}, true);
  merged.run(*node, input);
  EXPECT_EQ(merged.first.size(), 0u);
  EXPECT_TRUE(merged.first.endOfStream);
}

TEST(BandMergeNodeTest, FactoryAndBindTable) {
  // The words are signed so that negative fields can be written. `length` is in bytes: 8 for the
  // output and band counts, then 16 for each band, so one band takes 24.
  const auto make = [](std::vector<std::int32_t> words, int length) {
    return makeBandMergeNode(nullptr, reinterpret_cast<const std::uint32_t*>(words.data()), length, {});
  };
  EXPECT_NE(make({2, 0}, 8), nullptr);
  EXPECT_NE(make({2, 1, 0, 4, 0, 0}, 24), nullptr);
  // Two bands would need 40 bytes, but only 24 are given.
  EXPECT_EQ(make({2, 2, 0, 4, 0, 0}, 24), nullptr);
  EXPECT_EQ(make({2}, 4), nullptr);
  EXPECT_EQ(make({0, 0}, 8), nullptr);
  EXPECT_EQ(make({4, 0}, 8), nullptr);
  EXPECT_EQ(make({2, -1}, 8), nullptr);
  EXPECT_EQ(make({2, 1025}, 8), nullptr);
  // The product wraps to 0 and the sum to 8, exactly the length passed, so a 32-bit length check
  // alone would accept this block.
  EXPECT_EQ(make({2, 0x10000000}, 8), nullptr);  // 16 x count + 8 overflows 32 bits
  EXPECT_EQ(make({2, 1, -1, 4, 0, 0}, 24), nullptr);
  // A band must end after it starts; an empty or reversed one is refused. The end may be 65536 at
  // most.
  EXPECT_EQ(make({2, 1, 4, 4, 0, 0}, 24), nullptr);
  EXPECT_EQ(make({2, 1, 4, 2, 0, 0}, 24), nullptr);
  EXPECT_EQ(make({2, 1, 0, 65537, 0, 0}, 24), nullptr);
  EXPECT_NE(make({2, 1, 0, 65536, 0, 0}, 24), nullptr);
  EXPECT_EQ(make({2, 1, 0, 4, 1, 0}, 24), nullptr);  // a fade of 1 would divide 0 by 0
  EXPECT_EQ(make({2, 1, 0, 4, 0, 5}, 24), nullptr);
  // Each fade is checked against the band's width of 4 by itself: 5 is refused above, while 4 and
  // 2 together may exceed the width.
  EXPECT_NE(make({2, 1, 0, 4, 4, 2}, 24), nullptr);

  VoiceLoader loader;
  // These blocks are valid by themselves; loading fails over the children, which are missing, of
  // the wrong kind or one group too many.
  EXPECT_EQ(loader.load(NodeSpec("BandMergeNode", ParamWriter().i32(2).i32(0).take())), nullptr);
  EXPECT_EQ(loader.load(build::bandMerge(2, {{0, 4, 0, 0, build::vector({1})}})), nullptr);
  NodeSpec twoGroups = build::bandMerge(2, {});
  twoGroups.add(build::group({}));
  EXPECT_EQ(loader.load(twoGroups), nullptr);
}

}  // namespace
}  // namespace morvanta
