/*
 * Checks the parameter limits, binding and frame arithmetic of the voice engine's nodes. Nodes are
 * made in two ways: straight from a factory, with raw 32-bit words and a length in bytes, where
 * refused parameters give a null node, and through the loader, which also binds children and gives
 * null when that fails. The decoding tests feed frame lists to the tail node and follow the pitch
 * value and the phase it accumulates from frame to frame. Others cover rounding to whole frame
 * sizes and the joining of two frame lists.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/modelwriter/VoiceEngineBuilders.h"
#include "engine/modules/LayerNode.h"
#include "engine/voice/AnalysisFrontNode.h"
#include "engine/voice/BandMergeNode.h"
#include "engine/voice/ConcatConditionedNode.h"
#include "engine/voice/EmbeddedEngineNode.h"
#include "engine/voice/FrameTiming.h"
#include "engine/voice/VoiceEngineTailNode.h"
#include "tests/engine/voice/VoiceEngineFixtures.h"

namespace morvanta {
namespace {

using test::framesOf;
using test::VoiceLoader;

// Copies the bit pattern and does not convert the value, so float parameters, NaN and infinity
// included, can travel in a word array.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// `length` counts bytes, not words, so a case can claim a size that is no multiple of four.
std::unique_ptr<GraphNode> makeTail(const std::vector<std::uint32_t>& words, int length) {
  return makeVoiceEngineTailNode(nullptr, words.data(), length, {});
}

TEST(VoiceEngineTailNodeTest, FactoryTable) {
  struct Case {
    std::vector<std::uint32_t> words;
    int length;
    bool accepted;
    int mode;
    int count;
  };
  const std::uint32_t ones = 0x00010001u;
  // Only 4 and 12 bytes are accepted. The short form falls back to mode 0 with count 72; the long
  // form names both, with counts of 1 and 4096 accepted in mode 1 and 4097 refused.
  const std::vector<Case> cases = {
      {{}, 0, false, 0, 0},
      {{ones, 0}, 8, false, 0, 0},
      {{ones, 0, 72, 0}, 16, false, 0, 0},
      {{0x00010000u}, 4, false, 0, 0},  // low half 0
      {{0x00000001u}, 4, false, 0, 0},  // high half 0
      {{ones}, 4, true, 0, 72},
      {{ones, 2, 72}, 12, false, 0, 0},  // mode code 2
      {{ones, 0, 0}, 12, false, 0, 0},
      {{ones, 0, 0xffffffffu}, 12, false, 0, 0},  // -1
      {{ones, 1, 1}, 12, true, 1, 1},
      {{ones, 1, 4096}, 12, true, 1, 4096},
      {{ones, 1, 4097}, 12, false, 0, 0},
      {{ones, 0, 0x7fffffffu}, 12, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    auto node = makeTail(c.words, c.length);
    ASSERT_EQ(node != nullptr, c.accepted);
    // The assertion above has already established that a null node was expected here.
    if (!node) continue;
    auto* tail = dynamic_cast<VoiceEngineTailNode*>(node.get());
    EXPECT_EQ(tail->mode(), c.mode);
    EXPECT_EQ(tail->count(), c.count);
    EXPECT_EQ(tail->firstSize(), 1);
    EXPECT_EQ(tail->secondSize(), 1);
  }
}

TEST(VoiceEngineTailNodeTest, RefusesChildrenAndClonesItsParameters) {
  VoiceLoader loader;
  // The same parameters load in the next statement, so the added child alone causes the failure.
  EXPECT_EQ(loader.load(build::voiceEngineTail(3, 5, 1, 9).add(build::empty())), nullptr);
  auto node = loader.loadAs<VoiceEngineTailNode>(build::voiceEngineTail(3, 5, 1, 9));
  ASSERT_NE(node, nullptr);
  auto copy = node->clone(nullptr);
  auto* tail = dynamic_cast<VoiceEngineTailNode*>(copy.get());
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->firstSize(), 3);
  EXPECT_EQ(tail->secondSize(), 5);
  EXPECT_EQ(tail->mode(), 1);
  EXPECT_EQ(tail->count(), 9);
}

TEST(VoiceEngineTailNodeTest, DecodesBothLayouts) {
  PortableBackend backend;
  // Mode 0, P 72: f0 is element 1; the others are 0, 2 ... 71.
  VoiceEngineTailNode mode0(&backend, 1, 1, 0, 72);
  std::vector<float> frame(72);
  for (int i = 0; i < 72; ++i) frame[static_cast<std::size_t>(i)] = static_cast<float>(i) * 0.5f;
  frame[1] = 220.0f;
  const TensorList& out0 = mode0.decode(framesOf(&backend, {frame}), 0.005f, 48000.0f);
  ASSERT_EQ(out0.size(), 1u);
  // The 72 input values are followed by the cosine and sine of the phase.
  ASSERT_EQ(out0[0].size(), 74);
  EXPECT_EQ(out0[0].get(0), 0.0f);
  // Taking out element 1 moves the later values down by one: output 1 is input 2 (1.0) and output
  // 70 is input 71 (35.5). The pitch then follows at index 71.
  for (int i = 1; i < 71; ++i) EXPECT_EQ(out0[0].get(i), frame[static_cast<std::size_t>(i + 1)]);
  EXPECT_EQ(out0[0].get(71), 220.0f);
  // 220 Hz over 5 ms is 1.1 cycles, so the phase is 0.1: it already includes the advance of the
  // frame itself. The period is widened from float to keep its rounding error in the expected
  // value.
  const double phase = std::fmod(220.0 * static_cast<double>(0.005f), 1.0);
  EXPECT_NEAR(out0[0].get(72), std::cos(2 * M_PI * phase), 1e-6);
  EXPECT_NEAR(out0[0].get(73), std::sin(2 * M_PI * phase), 1e-6);
  EXPECT_EQ(mode0.validFrames()[0], 1);

  // Mode 1, P 9: f0 is element 8 and the first nine values stay in place.
  VoiceEngineTailNode mode1(&backend, 1, 1, 1, 9);
  const std::vector<float> small = {1, 2, 3, 4, 5, 6, 7, 8, 150};
  const TensorList& out1 = mode1.decode(framesOf(&backend, {small, small}, true), 0.005f, 48000.0f);
  ASSERT_EQ(out1.size(), 2u);
  EXPECT_TRUE(out1.endOfStream);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out1[1].get(i), small[static_cast<std::size_t>(i)]);
  // Two frames of 150 Hz x 5 ms = 0.75 cycle each: 0.5 cycle at the second.
  EXPECT_NEAR(out1[1].get(9), -1.0f, 1e-5);
  EXPECT_NEAR(out1[1].get(10), 0.0f, 1e-5);
}

TEST(VoiceEngineTailNodeTest, InvalidF0IsHeldAndWrongSizesAreZeros) {
  PortableBackend backend;
  VoiceEngineTailNode tail(&backend, 1, 1, 1, 3);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TensorList& out = tail.decode(framesOf(&backend, {{1, 2, nan},
                                                          {1, 2, 200},
                                                          {1, 2, nan},
                                                          {1, 2, 0},
                                                          {1, 2, -5},
                                                          {1, 2, 30000},
                                                          {1, 2, 19.9f},
                                                          {1, 2, 21600.1f},
                                                          {4, 4, 4, 4},
                                                          {1, 2, 21600}}),
                                      0.005f, 48000.0f);
  // Before the first valid pitch the output is 100; after that the last valid one, 200, is held.
  // NaN, zero, negative values, 19.9, 21600.1 and 30000 are all rejected, while exactly 21600
  // passes.
  const std::vector<float> f0 = {100, 200, 200, 200, 200, 200, 200, 200, 200, 21600};
  const std::vector<int> valid = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
  ASSERT_EQ(out.size(), f0.size());
  for (std::size_t i = 0; i < f0.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].get(2), f0[i]);
    EXPECT_EQ(tail.validFrames()[i], valid[i]);
  }
  // Frame 8 has four values where three are expected, so its other values become zeros, while the
  // pitch is still held.
  EXPECT_EQ(out[8].get(0), 0.0f);
  EXPECT_EQ(out[8].get(1), 0.0f);
  // Frames 0 and 2 to 7. The frame of the wrong size is counted only in its own counter.
  EXPECT_EQ(tail.invalidF0Frames(), 7);
  EXPECT_EQ(tail.wrongSizeFrames(), 1);
  tail.reset();
  EXPECT_EQ(tail.invalidF0Frames(), 0);
  EXPECT_EQ(tail.phase(), 0.0);
}

TEST(FrameTimingTest, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(frameSizeFor(48000, 0.005f), 240);
  // 44100 x 0.005f rounds to exactly 220.5 in float and so gives 221. The same product in double
  // lies just below the half and would give 220, so the precision of the multiplication matters.
  EXPECT_EQ(frameSizeFor(44100, 0.005f), 221);
  EXPECT_EQ(roundHalfAway(2.5f), 3);
  EXPECT_EQ(roundHalfAway(0.5f), 1);
  EXPECT_EQ(roundHalfAway(-2.5f), -3);
  EXPECT_EQ(roundHalfAway(0.49f), 0);
  // NaN needs a case of its own, since converting it to an integer is undefined in C++.
  EXPECT_EQ(roundHalfAway(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(AnalysisFrontNodeTest, FactoryRefusesWhatTheEngineCannotRun) {
  const auto make = [](std::vector<std::uint32_t> words, int length) {
    return makeAnalysisFrontNode(nullptr, words.data(), length, {});
  };
  const std::uint32_t period = bitsOf(0.005f);
  EXPECT_NE(make({0, 48000, period, 0}, 16), nullptr);
  EXPECT_NE(make({1, 48000, period, 1}, 16), nullptr);
  EXPECT_EQ(make({0, 48000, period, 0}, 15), nullptr);
  EXPECT_EQ(make({0, 48000, period, 0, 0}, 17), nullptr);
  EXPECT_EQ(make({2, 48000, period, 0}, 16), nullptr);
  // 7999 x 0.01 rounds to a frame size of 80, which is in range, so the sample rate alone is
  // refused. The same holds for 192001, whose frame size is 960.
  EXPECT_EQ(make({0, 7999, bitsOf(0.01f), 0}, 16), nullptr);
  EXPECT_EQ(make({0, 192001, period, 0}, 16), nullptr);
  EXPECT_EQ(make({0, 48000, bitsOf(0.0f), 0}, 16), nullptr);
  EXPECT_EQ(make({0, 48000, bitsOf(-1.0f), 0}, 16), nullptr);
  EXPECT_EQ(make({0, 48000, bitsOf(std::numeric_limits<float>::quiet_NaN()), 0}, 16), nullptr);
  EXPECT_EQ(make({0, 48000, bitsOf(15.0f / 48000.0f), 0}, 16), nullptr);    // frame size 15
  EXPECT_EQ(make({0, 48000, bitsOf(2049.0f / 48000.0f), 0}, 16), nullptr);  // frame size 2049
  // Both ends of the frame size range, 16 and 2048, are themselves accepted.
  EXPECT_NE(make({0, 48000, bitsOf(16.0f / 48000.0f), 0}, 16), nullptr);
  EXPECT_NE(make({0, 48000, bitsOf(2048.0f / 48000.0f), 0}, 16), nullptr);
  EXPECT_EQ(make({0, 48000, period, 2}, 16), nullptr);  // option bit 1
}

TEST(AnalysisFrontNodeTest, TakesNoChildOrOneAuxiliaryNode) {
  VoiceLoader loader;
  auto bare = loader.loadAs<AnalysisFrontNode>(build::analysisFront(1, 44100, 0.005f, 1));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->mode(), 1);
  EXPECT_EQ(bare->sampleRate(), 44100);
  EXPECT_TRUE(bare->runsFilterStage());
  EXPECT_EQ(bare->sourceParams(), nullptr);
  auto withParams = loader.loadAs<AnalysisFrontNode>(build::analysisFront(0, 48000, 0.005f, 0, build::auxiliary()));
  ASSERT_NE(withParams, nullptr);
  EXPECT_NE(withParams->sourceParams(), nullptr);
  EXPECT_NE(withParams->clone(nullptr), nullptr);
  // A layer is the wrong kind of child here, and two auxiliary nodes are one too many.
  EXPECT_EQ(loader.load(build::analysisFront(0, 48000, 0.005f, 0, build::layerNode())), nullptr);
  EXPECT_EQ(loader.load(build::analysisFront(0, 48000, 0.005f, 0).add(build::auxiliary()).add(build::auxiliary())),
            nullptr);
}

TEST(ConcatConditionedNodeTest, JoinsTheFramesBothListsHold) {
  VoiceLoader loader;
  // The child passes the frames through unchanged.
  auto node = loader.loadAs<ConcatConditionedNode>(build::concatConditioned(build::identity()));
  ASSERT_NE(node, nullptr);
  ComputeBackend* backend = loader.backend();
  TensorList main = framesOf(backend, {{1, 2}, {3, 4}, {5, 6}});
  TensorList conditioning = framesOf(backend, {{7, 8, 9}, {10, 11, 12}});
  TensorList output;
  // Joining stops at the shorter list: two frames come out, each with 2 + 3 = 5 values. The main
  // list keeps its three frames for the call below.
  node->processConditioned(output, main, conditioning);
  ASSERT_EQ(output.size(), 2u);
  EXPECT_EQ(output[1].toVector(), (std::vector<float>{3, 4, 10, 11, 12}));
  EXPECT_EQ(main.size(), 3u);
  // Without conditioning the main frames reach the child unextended, and the earlier output is
  // replaced, not added to.
  node->process(output, main);
  ASSERT_EQ(output.size(), 3u);
  EXPECT_EQ(output[2].toVector(), (std::vector<float>{5, 6}));
  EXPECT_EQ(loader.load(build::concatConditioned(build::vector({1}))), nullptr);
  EXPECT_EQ(loader.load(NodeSpec("ConcatConditionedNode", {0, 0, 0, 0}, {build::identity()})), nullptr);
}

TEST(EmbeddedEngineNodeTest, FactoryCloneAndUnsupportedBind) {
  const auto make = [](std::vector<std::uint32_t> words, int length) {
    return makeEmbeddedEngineNode(nullptr, words.data(), length, {});
  };
  // The gains are given as natural logarithms. exp(89) is about 4.5e38, above the largest float of
  // about 3.4e38, so this gain would be infinite.
  EXPECT_EQ(make({1, bitsOf(89.0f), 0, 0}, 16), nullptr);
  EXPECT_EQ(make({1, 0, bitsOf(std::numeric_limits<float>::quiet_NaN()), 0}, 16), nullptr);
  EXPECT_EQ(make({1, 0, 0, bitsOf(std::numeric_limits<float>::infinity())}, 16), nullptr);
  EXPECT_EQ(make({0, 0, 0, 0}, 16), nullptr);
  EXPECT_EQ(make({0xffffffffu, 0, 0, 0}, 16), nullptr);
  EXPECT_EQ(make({1, 0, 0, 0, 0}, 18), nullptr);
  auto node = make({4, 0, bitsOf(std::log(2.0f)), bitsOf(0.5f)}, 16);
  auto* host = dynamic_cast<EmbeddedEngineNode*>(node.get());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->gainA(), 1.0f);
  // The second gain is exp(ln 2) = 2, while a logarithm of 0 gives exactly 1 for the first.
  EXPECT_NEAR(host->gainB(), 2.0f, 1e-6);
  EXPECT_EQ(host->hostFlags & EngineHostNode::kAcceptsBlockCallback, 0);
  // The host does not announce support for a block callback, yet setting one must do no harm.
  host->setBlockCallback([](float*, int) {});
  EXPECT_EQ(host->getMode(), 0);
  EXPECT_FALSE(host->bindChildren());

  VoiceLoader loader;
  DeserializeError error;
  // The parameters themselves are valid, so the factory makes the node and the load fails only at
  // the bind, which the error code confirms.
  EXPECT_EQ(loader.load(build::embeddedEngine(4, 0, 0, 0), &error), nullptr);
  EXPECT_EQ(error.code, DeserializeErrorCode::kBindFailed);
}

}  // namespace
}  // namespace morvanta
