/*
 * Tests a node that turns feature frames into filter coefficients and runs audio through them as a
 * cascade of second-order sections. Constant layers stand behind the node, so the poles, zeros and
 * gain are known and the output can be compared with plain formulas. Features and audio arrive in
 * separate batches through PoleZeroRig, and audio leaves only as far as the coefficients reach.
 * Children have to be added and bound, and the node prepared, before audio is pushed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "FactoryKit.h"
#include "StreamTestKit.h"
#include "VoiceTestLayers.h"
#include "engine/modelwriter/NodeBuilders.h"
#include "engine/ops/NodeKeys.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/PoleZeroFilterNode.h"
#include "engine/voice/Registration.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using test::ConstantLayer;

// A node whose layers give fixed raw poles and zeros and a fixed log gain.
struct PoleZeroRig {
  PortableBackend backend;
  std::shared_ptr<BufferPool> pool;
  // Declared after the backend it points to, so it is also destroyed before it.
  PoleZeroFilterNode node;

  // A section takes four raw values, but they are not interleaved by section: all poles come first
  // as real and imaginary parts, then all zeros.
  PoleZeroRig(int sections, int warmup, std::vector<float> poleZero, float logGain, int hop = 240)
      : pool(makeBufferPool(hop)), node(&backend, 1, sections, warmup) {
    // The order of the children decides their role: the first supplies poles and zeros, the second
    // the log gain. bindChildren needs both in place.
    node.children.push_back(std::make_unique<ConstantLayer>(&backend, std::move(poleZero)));
    node.children.push_back(std::make_unique<ConstantLayer>(&backend, std::vector<float>{logGain}));
    EXPECT_TRUE(node.bindChildren());
    node.prepare(pool, hop);
  }
  void features(int count, bool end = false) { test::pushFeatureFrames(node, backend, count, end); }
  // Pushes `count` frames of `signal` starting at frame `first`.
  std::size_t audio(const std::vector<float>& signal, std::size_t first, int count, std::vector<float>* samples,
                    bool end = false) {
    return test::pushAudioFrames(node, *pool, signal, first, count, samples, end);
  }
};

// Raw pole-zero values that give poles of the given magnitudes and angles
// after the tanh limiter, and the given zeros.
std::vector<float> rawPolesAndZeros(const std::vector<std::complex<double>>& poles,
                                    const std::vector<std::complex<double>>& zeros) {
  // Undoes the limiter ahead of time: tanh acts on the magnitude and keeps the angle, so a wanted
  // magnitude of 0.5 is sent as atanh(0.5), about 0.5493.
  std::vector<float> r;
  for (const auto& p : poles) {
    const double m = std::abs(p);
    // A pole at the origin has no direction to scale, and dividing by its magnitude would give
    // NaN. Magnitudes must be below 1, since atanh(1) is infinite.
    const std::complex<double> raw = m == 0.0 ? p : p / m * std::atanh(m);
    r.push_back(static_cast<float>(raw.real()));
    r.push_back(static_cast<float>(raw.imag()));
  }
  // Zeros go in unchanged because only poles are limited; a zero on the unit circle is valid.
  for (const auto& z : zeros) {
    r.push_back(static_cast<float>(z.real()));
    r.push_back(static_cast<float>(z.imag()));
  }
  return r;
}

TEST(PoleZeroFilterTest, PolesAreLimitedInsideTheUnitCircle) {
  struct Case {
    float rawMagnitude;
    float expected;
  };
  // tanh(0.5) is 0.4621, so a2 is about 0.2136. At 10 the tanh is so near 1 that the test accepts
  // 1 within its tolerance, and 0 checks the pole without a direction.
  for (const Case c : {Case{0.5f, 0.46211716f}, Case{10.0f, 1.0f}, Case{0.0f, 0.0f}}) {
    SCOPED_TRACE(c.rawMagnitude);
    const float angle = 0.7f;
    PoleZeroRig rig(1, 0, {c.rawMagnitude * std::cos(angle), c.rawMagnitude * std::sin(angle), 0.0f, 0.0f}, 0.0f);
    rig.features(1);
    const CoefficientFrameView frame = rig.node.coefficientFrame(0);
    // a1 = -2 Re p, a2 = |p|^2.
    EXPECT_NEAR(frame.section(0)[3], c.expected * c.expected, 1e-6f);
    EXPECT_NEAR(frame.section(0)[2], -2.0f * c.expected * std::cos(angle), 1e-6f);
    // The layer gives the logarithm of the gain, and e^0 is 1.
    EXPECT_EQ(frame.gain(), 1.0f);
  }
}

TEST(PoleZeroFilterTest, SharpestPolesArePairedFirstWithTheNearestFreeZero) {
  using C = std::complex<double>;
  const std::vector<C> poles{std::polar(0.1, 2.0), std::polar(0.99, 0.3), std::polar(0.5, 1.0)};
  // The zero nearest the 0.5 pole is also near the 0.99 pole, which takes it
  // first; the 0.5 pole gets the next nearest free one.
  const std::vector<C> zeros{std::polar(0.9, 0.5), std::polar(0.2, 2.2), std::polar(0.6, 1.4)};
  PoleZeroRig rig(3, 0, rawPolesAndZeros(poles, zeros), 0.0f);
  rig.features(1);
  const CoefficientFrameView frame = rig.node.coefficientFrame(0);
  const double expectedPole[3] = {0.99, 0.5, 0.1};
  // The 0.99 pole picks zero 0. The 0.5 pole then picks zero 2, about 0.24 away, over zero 1 at
  // about 0.47. The 0.1 pole takes the one that remains. Sections are stored in this order of
  // falling pole magnitude, not in input order.
  const C expectedZero[3] = {zeros[0], zeros[2], zeros[1]};
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    EXPECT_NEAR(frame.section(s)[3], expectedPole[s] * expectedPole[s], 1e-5);
    // The first two values of a section are the numerator's: -2 Re z and |z|^2. std::norm returns
    // the squared magnitude.
    EXPECT_NEAR(frame.section(s)[0], -2.0 * expectedZero[s].real(), 1e-5);
    EXPECT_NEAR(frame.section(s)[1], std::norm(expectedZero[s]), 1e-5);
  }
}

TEST(PoleZeroFilterTest, ConstantInputGivesConstantOutputFromTheFirstSample) {
  using C = std::complex<double>;
  // A real zero still fills a whole section as a double zero: -0.5 gives the coefficients 1 and
  // 0.25.
  const auto raw = rawPolesAndZeros({std::polar(0.8, 0.4), std::polar(0.6, 2.0)}, {std::polar(0.7, 1.0), C(-0.5, 0.0)});
  for (int warmup : {0, 4}) {
    SCOPED_TRACE(warmup);
    PoleZeroRig rig(2, warmup, raw, std::log(0.5f));
    rig.features(6, true);
    const std::vector<float> x(240 * 6, 0.7f);
    std::vector<float> y;
    rig.audio(x, 0, 6, &y, true);
    ASSERT_EQ(y.size(), x.size());
    // The DC gain of the cascade.
    double gain = 0.5;
    // At zero frequency a section's gain is its numerator sum over its denominator sum. The double
    // zero at -0.5 contributes 1 + 1 + 0.25 = 2.25, which is 1.5 squared.
    const CoefficientFrameView frame = rig.node.coefficientFrame(0);
    for (int s = 0; s < 2; ++s) {
      const float* c = frame.section(s);
      gain *= (1.0 + c[0] + c[1]) / (1.0 + c[2] + c[3]);
    }
    // The check starts at sample 0, so the filter may not begin from an empty state: that would
    // show a start-up transient, with or without warm-up frames.
    for (std::size_t n = 0; n < y.size(); ++n) ASSERT_NEAR(y[n], 0.7 * gain, 2e-5) << n;
  }
}

TEST(PoleZeroFilterTest, ConstantCoefficientsMatchATimeInvariantCascade) {
  using C = std::complex<double>;
  const auto raw = rawPolesAndZeros({std::polar(0.9, 0.2), std::polar(0.7, 1.7), std::polar(0.3, 2.9)},
                                    {std::polar(1.0, 0.9), C(0.4, 0.0), std::polar(0.95, 2.5)});
  PoleZeroRig rig(3, 4, raw, 0.3f);
  const int frames = 30;
  const std::vector<float> x = test::whiteNoise(240 * frames, 21);
  std::vector<float> y;
  // Features run ahead of the audio in uneven batches.
  rig.features(5);
  // Five feature frames were pushed beforehand, so the coefficients stay five frames ahead of the
  // audio. Both end marks are set in the last pass, at i = 27.
  for (int i = 0; i < frames; i += 3) {
    rig.features(3, i + 3 >= frames);
    rig.audio(x, static_cast<std::size_t>(i), 3, &y, i + 3 >= frames);
  }
  ASSERT_EQ(y.size(), x.size());
  const CoefficientFrameView frame = rig.node.coefficientFrame(0);
  double state[3][2] = {};
  double worst = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    double v = x[n];
    for (int s = 0; s < 3; ++s) {
      const float* c = frame.section(s);
      // The reference section keeps two delayed sums and has a leading numerator coefficient of 1.
      // The first sum has to be updated before the second, because it needs the second one's old
      // value.
      const double out = state[s][0] + v;
      state[s][0] = c[0] * v + state[s][1] - c[2] * out;
      state[s][1] = c[1] * v - c[3] * out;
      v = out;
    }
    // The reference starts from zeros while the node does not, so the first frame is left out. The
    // slowest pole is 0.9, and 0.9^240 is about 1e-11, so the different starts no longer matter
    // after it.
    if (n >= 240) worst = std::max(worst, std::abs(y[n] - v * frame.gain()));
  }
  EXPECT_LT(worst, 1e-4);
}

TEST(PoleZeroFilterTest, FramesLeaveWhenTheNextCoefficientsExist) {
  PoleZeroRig rig(1, 2, {0.3f, 0.1f, 0.5f, 0.0f}, 0.0f);
  const std::vector<float> x = test::whiteNoise(240 * 5, 2);
  // An empty batch while the pre-roll is due changes nothing.
  EXPECT_EQ(rig.audio(x, 0, 0, nullptr), 0u);
  EXPECT_EQ(rig.node.pendingFrames(), 0u);
  rig.features(3);
  // Frames 0 and 1 leave because coefficient frames 1 and 2 exist. Frame 2 has coefficients of its
  // own but no following ones, so it waits.
  EXPECT_EQ(rig.audio(x, 0, 5, nullptr), 2u);
  // An empty batch that carries only the end mark tells the node that no further coefficients will
  // come.
  rig.features(0, true);
  EXPECT_EQ(rig.node.queuedCoefficientFrames(), 2u);
  // With the features ended, frame 2 leaves without a successor, and it needs no new audio to do
  // so. The two frames after it have no coefficients and stay behind until reset drops them.
  EXPECT_EQ(rig.audio(x, 5, 0, nullptr), 1u);
  rig.node.reset();
  EXPECT_EQ(rig.node.pendingFrames(), 0u);
  EXPECT_EQ(rig.node.queuedCoefficientFrames(), 0u);
}

TEST(PoleZeroFilterTest, NonFiniteAndMissingLayerValuesKeepTheOutputFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> poleZero;
    float logGain;
  };
  // The cases reach the node by different routes: NaN and infinity directly, 1e30 by overflowing
  // once it is exponentiated, and the short output by giving one value where a section needs four.
  const Case cases[] = {
      {"nan pole", {nan, 0.2f, 0.1f, 0.0f}, 0.0f},
      {"infinite zero", {0.2f, 0.2f, inf, -inf}, 0.0f},
      {"huge gain", {0.2f, 0.2f, 0.1f, 0.0f}, 1e30f},
      {"nan gain", {0.2f, 0.2f, 0.1f, 0.0f}, nan},
      {"short output", {0.2f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PoleZeroRig rig(1, 1, c.poleZero, c.logGain);
    rig.features(4, true);
    const std::vector<float> x = test::whiteNoise(240 * 4, 8);
    std::vector<float> y;
    rig.audio(x, 0, 4, &y, true);
    // Bad values must not cost any samples: the output keeps its full length, stays finite, and
    // the replacements are counted.
    ASSERT_EQ(y.size(), x.size());
    test::expectAllFinite(y);
    EXPECT_GT(rig.node.sanitizedValues(), 0);
  }
}

TEST(PoleZeroFilterTest, FactoryBindAndClone) {
  test::SynthesisLoader loader;
  using test::cat;
  using test::le16;
  // The payload is three little-endian 16-bit values: first parameter, section count and warm-up
  // frames. Sections are accepted at 4 and 64 and refused at 0 and 65; warm-up is accepted at 0
  // and 64 and refused at 65. A payload with one value too few or too many is refused as well.
  test::expectFactoryAnswers(loader.registry(), keys::kPoleZeroFilterNode,
                             {
                                 {cat({le16(1), le16(4), le16(2)}), true},
                                 {cat({le16(9), le16(64), le16(64)}), true},
                                 {cat({le16(1), le16(4), le16(0)}), true},
                                 {cat({le16(0), le16(4), le16(2)}), false},
                                 {cat({le16(1), le16(0), le16(2)}), false},
                                 {cat({le16(1), le16(65), le16(2)}), false},
                                 {cat({le16(1), le16(4), le16(65)}), false},
                                 {cat({le16(1), le16(4)}), false},
                                 {cat({le16(1), le16(4), le16(2), le16(0)}), false},
                             });
  auto node = loader.loadAs<PoleZeroFilterNode>(build::poleZeroFilter(7, 3, 2, build::identity(), build::identity()));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->firstParameter(), 7);
  EXPECT_EQ(node->sectionCount(), 3);
  EXPECT_EQ(node->warmupFrames(), 2);
  // The node takes exactly two usable children: an empty second child or an added third one makes
  // loading return null.
  EXPECT_EQ(loader.load(build::poleZeroFilter(7, 3, 2, build::identity(), build::empty())), nullptr);
  EXPECT_EQ(loader.load(build::poleZeroFilter(7, 3, 2, build::identity(), build::identity()).add(build::identity())),
            nullptr);
  auto copy = node->clone(nullptr);
  auto* clone = dynamic_cast<PoleZeroFilterNode*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->sectionCount(), 3);
  // A clone copies the configuration but not the prepared state, so prepare has to be called on it
  // before audio is pushed.
  EXPECT_FALSE(clone->prepared());
}

TEST(PoleZeroFilterDeathTest, AudioBeforePrepare) {
  const auto unprepared = [] {
    PortableBackend backend;
    PoleZeroFilterNode node(&backend, 1, 1, 0);
    BufferList in, out;
    // Both lists are empty, so it is the call itself that is refused and not its contents.
    node.pushAudio(out, in);
  };
  EXPECT_DEATH(unprepared(), "before prepare");
}

}  // namespace
}  // namespace morvanta
