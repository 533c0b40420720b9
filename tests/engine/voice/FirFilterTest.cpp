/*
 * Checks a FIR filter whose taps change from frame to frame, from the crossfade routines up to the
 * node with its factory, clone and reset. FirRig feeds constant taps and audio through separate
 * calls, as the node queues each side until it can filter. A frame fades from its own taps towards
 * those of the next frame, so it leaves once the next taps or the end mark have arrived. Results
 * are compared with a direct convolution in double precision, or between the fast and the general
 * routine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "FactoryKit.h"
#include "StreamTestKit.h"
#include "VoiceTestLayers.h"
#include "engine/modelwriter/NodeBuilders.h"
#include "engine/ops/NodeKeys.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/FirCrossfade.h"
#include "engine/voice/FirFilterNode.h"
#include "engine/voice/Registration.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

// A node whose tap layer gives the same taps for every frame.
struct FirRig {
  // Declared first and so destroyed last: the node and its layer hold this backend's address.
  PortableBackend backend;
  std::shared_ptr<BufferPool> pool;
  FirFilterNode node;
  // Not owned: the node's children own the layer. The pointer lets a test change the taps in
  // mid-stream.
  test::ConstantLayer* layer;

  // The tap count is read in the initializer list, before the body moves `taps` into the layer.
  FirRig(std::vector<float> taps, int hop = 240)
      : pool(makeBufferPool(hop)), node(&backend, 1, static_cast<int>(taps.size())) {
    auto child = std::make_unique<test::ConstantLayer>(&backend, std::move(taps));
    layer = child.get();
    node.children.push_back(std::move(child));
    EXPECT_TRUE(node.bindChildren());
    node.prepare(pool, hop);
  }
  void features(int count, bool end = false) { test::pushFeatureFrames(node, backend, count, end); }
  std::size_t audio(const std::vector<float>& signal, std::size_t first, int count, std::vector<float>* samples,
                    bool end = false) {
    return test::pushAudioFrames(node, *pool, signal, first, count, samples, end);
  }
};

// The reference result, summed directly, with the signal taken as zero before its start. With x =
// {2, 4} and h = {1, 0.5}, y is {2, 4 + 1} = {2, 5}.
std::vector<double> convolve(const std::vector<float>& x, const std::vector<float>& h) {
  std::vector<double> y(x.size(), 0.0);
  for (std::size_t n = 0; n < x.size(); ++n) {
    for (std::size_t t = 0; t < h.size() && t <= n; ++t) y[n] += static_cast<double>(h[t]) * x[n - t];
  }
  return y;
}

TEST(FirFilterTest, ImpulseAtTheFrameStartGivesTheOldTaps) {
  std::vector<float> h0 = test::whiteNoise(128, 5);
  FirRig rig(h0);
  // One hop of input through 128 taps reaches 240 + 128 - 1 = 367 samples.
  EXPECT_EQ(rig.node.history().size(), 367u);
  std::vector<float> x(240 * 2, 0.0f);
  x[0] = 1.0f;
  rig.features(2);
  // The next frame's taps differ: only the old ones may reach frame 0.
  rig.layer->values_ = test::whiteNoise(128, 6);
  rig.features(1);
  std::vector<float> y;
  // Three sets of taps have arrived, so both audio frames have a successor's taps and can leave.
  EXPECT_EQ(rig.audio(x, 0, 2, &y), 2u);
  for (int t = 0; t < 128; ++t) EXPECT_EQ(y[static_cast<std::size_t>(t)], h0[static_cast<std::size_t>(t)]) << t;
}

TEST(FirFilterTest, IdenticalTapsGiveThePlainConvolutionApartFromTheRamps) {
  struct Case {
    int taps, hop;
  };
  // One case has more taps than the hop is long, so a frame's tail reaches past the next frame;
  // another uses a hop other than 240.
  for (const Case c : {Case{128, 240}, Case{256, 240}, Case{100, 256}}) {
    SCOPED_TRACE(testing::Message() << c.taps << " taps, hop " << c.hop);
    const std::vector<float> h = test::whiteNoise(static_cast<std::size_t>(c.taps), 9, 0.05f);
    FirRig rig(h, c.hop);
    const int frames = 12;
    const std::vector<float> x = test::whiteNoise(static_cast<std::size_t>(frames * c.hop), 10);
    std::vector<float> y;
    // The end mark lets the last frame leave without a successor, which is why the output is as
    // long as the input.
    rig.features(frames, true);
    rig.audio(x, 0, frames, &y, true);
    ASSERT_EQ(y.size(), x.size());
    const std::vector<double> expected = convolve(x, h);
    // The ramped terms carry crossfade weights below 0.01: at most 32 of
    // them of |x h| <= 0.05 touch one output sample.
    double worst = 0.0;
    for (std::size_t n = 0; n < y.size(); ++n) worst = std::max(worst, std::abs(y[n] - expected[n]));
    EXPECT_LT(worst, 32 * 0.05 * 0.01);
    EXPECT_GT(test::relativeRmsError(y, expected, 0, y.size()), 0.0);
    EXPECT_LT(test::relativeRmsError(y, expected, 0, y.size()), 1e-3);
  }
}

TEST(FirFilterTest, FramesLeaveWhenTheNextTapsExist) {
  FirRig rig(std::vector<float>(128, 0.01f));
  const std::vector<float> x = test::whiteNoise(240 * 6, 3);
  EXPECT_EQ(rig.audio(x, 0, 0, nullptr), 0u);
  rig.features(4);
  // With taps for frames 0 to 3, frames 0, 1 and 2 have a successor and leave; frame 3 waits.
  EXPECT_EQ(rig.audio(x, 0, 6, nullptr), 3u);
  // No new taps, just the end mark. It frees frame 3, while frames 4 and 5 have no taps of their
  // own and stay pending until the reset.
  rig.features(0, true);
  EXPECT_EQ(rig.audio(x, 6, 0, nullptr), 1u);
  EXPECT_EQ(rig.node.pendingFrames(), 2u);
  rig.node.reset();
  EXPECT_EQ(rig.node.pendingFrames(), 0u);
  for (float v : rig.node.history()) ASSERT_EQ(v, 0.0f);
}

TEST(FirCrossfadeTest, FastRoutineMatchesTheGeneralOne) {
  for (int taps : {128, 256}) {
    SCOPED_TRACE(taps);
    const std::vector<float> x = test::whiteNoise(240, 1);
    const std::vector<float> h0 = test::whiteNoise(static_cast<std::size_t>(taps), 2, 0.2f);
    const std::vector<float> h1 = test::whiteNoise(static_cast<std::size_t>(taps), 3, 0.2f);
    const std::vector<float> w = SpectralNode::crossfadeWindow(240);
    // Both buffers start with the same noise, not zeros, so a routine that overwrites where the
    // other adds is caught. One block touches taps + 239 samples.
    std::vector<float> general = test::whiteNoise(static_cast<std::size_t>(taps + 239), 4);
    std::vector<float> fast = general;
    firCrossfadeBlockGeneral(general.data(), x.data(), h0.data(), h1.data(), w.data(), taps, 240);
    firCrossfadeBlock240(fast.data(), x.data(), h0.data(), h1.data(), w.data(), taps);
    // A tolerance is used because float sums depend on the order of the additions.
    for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_NEAR(fast[i], general[i], 1e-5f) << i;
  }
}

TEST(FirFilterTest, NonFiniteAndMissingTapsKeepTheOutputFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FirRig rig({0.5f, nan, 0.25f, std::numeric_limits<float>::infinity()}, 16);
  // The layer now gives 0.5 and NaN, while the node still expects the four taps it was built for.
  // The missing ones must not be read from beyond the layer's output.
  rig.layer->values_.resize(2);  // shorter than the tap count
  rig.features(4, true);
  const std::vector<float> x = test::whiteNoise(16 * 4, 3);
  std::vector<float> y;
  rig.audio(x, 0, 4, &y, true);
  test::expectAllFinite(y);
  EXPECT_GT(rig.node.sanitizedValues(), 0);
}

TEST(FirFilterTest, FactoryBindCloneAndResetBeforePrepare) {
  test::SynthesisLoader loader;
  using test::cat;
  using test::le16;
  // The block is exactly two 16-bit values, the first parameter and the tap count. The first must
  // not be 0, the tap count runs from 1 to 4096, and blocks of 2 or 6 bytes are refused.
  test::expectFactoryAnswers(loader.registry(), keys::kFirFilterNode,
                             {
                                 {cat({le16(1), le16(128)}), true},
                                 {cat({le16(3), le16(4096)}), true},
                                 {cat({le16(0), le16(128)}), false},
                                 {cat({le16(1), le16(0)}), false},
                                 {cat({le16(1), le16(4097)}), false},
                                 {le16(1), false},
                                 {cat({le16(1), le16(128), le16(0)}), false},
                             });
  auto node = loader.loadAs<FirFilterNode>(build::firFilter(2, 256, build::identity()));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->tapCount(), 256);
  node->reset();  // no history yet: nothing to clear
  EXPECT_TRUE(node->history().empty());
  // The parameters are the same as above, so the refusal comes from the child.
  EXPECT_EQ(loader.load(build::firFilter(2, 256, build::empty())), nullptr);
  auto copy = node->clone(nullptr);
  auto* clone = dynamic_cast<FirFilterNode*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->tapCount(), 256);
  EXPECT_EQ(clone->firstParameter(), 2);
}

TEST(FirFilterDeathTest, AudioBeforePrepareAndHopsTooShort) {
  // EXPECT_DEATH runs each lambda in a child process, so the abort does not end the test run.
  // Building the node inside keeps its whole life there.
  const auto unprepared = [] {
    PortableBackend backend;
    FirFilterNode node(&backend, 1, 8);
    BufferList in, out;
    node.pushAudio(out, in);
  };
  const auto shortHop = [] {
    PortableBackend backend;
    FirFilterNode node(&backend, 1, 8);
    // 16 is the shortest hop allowed; the non-finite taps test runs at that limit.
    node.prepare(makeBufferPool(8), 8);
  };
  EXPECT_DEATH(unprepared(), "before prepare");
  EXPECT_DEATH(shortHop(), "below 16");
}

}  // namespace
}  // namespace morvanta
