/*
 * Checks the random generator and the small operator nodes against values worked out by hand or by
 * a second implementation. Most node tests wrap identity, constant or recording layers, so what
 * comes out shows how the node itself assembles, scales or adds its inputs. The noise tests build
 * on the generator ones: a fixed state must give a fixed sequence before a node's output can be
 * compared between calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OperatorTestKit.h"
#include "engine/modules/MinMaxNormalizer.h"
#include "engine/ops/BranchSumNode.h"
#include "engine/ops/GaussianNoiseNode.h"
#include "engine/ops/LayerWrapperNode.h"
#include "engine/ops/Pcg32.h"
#include "engine/ops/PhaseFeatureNode.h"

namespace morvanta {
namespace {

using test::FunctionLayer;
using test::nodes;

// The reference generator as its authors publish it, written out here
// independently of the engine's.
std::uint32_t referencePcg32(std::uint64_t& state) {
  // The output is computed from the state before the step, so the first number depends on the seed
  // itself.
  const std::uint64_t old = state;
  state = old * 0x5851f42d4c957f2dULL + 0xda3e39cb94b95bdbULL;
  const std::uint32_t xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  // The top five bits of the old state give a rotation of 0 to 31.
  const std::uint32_t rot = static_cast<std::uint32_t>(old >> 59u);
  // Rotates right. The mask keeps the left shift within 0 to 31: for rot = 0 it shifts by 0, where
  // 32 - rot would shift a 32-bit value by 32, which is undefined.
  return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

TEST(Pcg32, MatchesTheReferenceGeneratorFromAFixedState) {
  static_assert(Pcg32::kMultiplier == 0x5851f42d4c957f2dULL);
  for (std::uint64_t seed : {0x853c49e6748fea9bULL, 0ULL, ~0ULL}) {
    // The seed is placed directly in the state, with no warm-up step, so both generators start
    // from the same point.
    Pcg32 generator{seed};
    std::uint64_t reference = seed;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(generator.next(), referencePcg32(reference)) << i;
    // Equal outputs could still hide a difference in the state, since 32 bits are drawn from 64.
    EXPECT_EQ(generator.state, reference);
  }
}

TEST(NormalSampler, VariatesComeInPairs) {
  Pcg32 generator{42};
  NormalSampler sampler;
  const float first = sampler.draw(generator);
  const std::uint64_t afterFirst = generator.state;
  // The first draw must advance the generator; otherwise the unchanged state after the second
  // would prove nothing.
  EXPECT_NE(afterFirst, 42u);
  const float second = sampler.draw(generator);
  EXPECT_EQ(generator.state, afterFirst);  // the cached partner
  EXPECT_NE(first, second);
  sampler.draw(generator);
  EXPECT_NE(generator.state, afterFirst);
  // The pair follows the polar method on the first accepted draw.
  Pcg32 replay{42};
  float p = 0, q = 0, s = 0;
  // Scaling by 2^-32, doubling and subtracting 1 maps a draw onto -1 to 1: 3221225472 becomes
  // 0.75, then 0.5. Points outside the unit circle, or with a zero coordinate, are rejected, which
  // keeps s above 0 for the logarithm and the division.
  do {
    p = static_cast<float>(replay.next()) * 2.3283064e-10f * 2.0f - 1.0f;
    q = static_cast<float>(replay.next()) * 2.3283064e-10f * 2.0f - 1.0f;
    s = p * p + q * q;
  } while (p == 0.0f || q == 0.0f || s >= 1.0f);
  // The sampler must have used up the same number of draws, rejected pairs included.
  EXPECT_EQ(replay.state, afterFirst);
  // For p = q = 0.5, s is 0.5 and h about 1.665, so both variates are about 0.833. log(s) is
  // negative for s below 1, which makes the root real.
  const float h = std::sqrt(-2.0f * std::log(s) / s);
  EXPECT_FLOAT_EQ(first, p * h);
  EXPECT_FLOAT_EQ(second, q * h);
}

TEST(NormalSampler, MomentsOfManyVariates) {
  Pcg32 generator{7};
  NormalSampler sampler;
  double sum = 0.0, squares = 0.0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double x = sampler.draw(generator);
    ASSERT_TRUE(std::isfinite(x));
    sum += x;
    squares += x * x;
  }
  // The standard error of the mean is 1 / sqrt(200000), about 0.0022, so 0.01 leaves more than
  // four of them. The seed is fixed, so the result does not vary between runs.
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(squares / n, 1.0, 0.02);
}

// A noise node whose layer records its input and outputs it; the scaler
// maps [0, 10] onto [0, 1], clamped.
struct NoiseRig {
  explicit NoiseRig(int n) : weights(&portable), node(&portable, n) {
    auto scaler = std::make_unique<MinMaxNormalizer>(&portable);
    // The three vectors are the lower bound, the upper bound and the output range.
    test::attachAll(*scaler,
                    nodes(weights.vectorOf({0.0f}), weights.vectorOf({10.0f}), weights.vectorOf({0.0f, 1.0f})));
    bound = test::attachAll(node, nodes(std::move(scaler), std::make_unique<FunctionLayer>(
                                                               &portable, [this](const std::vector<float>& in, int) {
                                                                 inputs.push_back(in);
                                                                 return in;
                                                               })));
  }
  PortableBackend portable;
  test::Weights weights;
  GaussianNoiseNode node;
  bool bound = false;
  std::vector<std::vector<float>> inputs;
};

TEST(GaussianNoise, WithoutNoiseTheLayerSeesTheConditionAndTheExtraValue) {
  NoiseRig rig(0);
  ASSERT_TRUE(rig.bound);
  auto out = rig.portable.createVector(1, true);
  // The condition 5 is scaled to 5 / 10 = 0.5 and the extra value passes unscaled. With n = 0
  // these two are the whole layer input, and the one-element output vector grows to 2.
  rig.node.processWithNoise(*out, 99, 5.0f, 0.25f, 1.0f);
  ASSERT_EQ(rig.inputs.size(), 1u);
  EXPECT_NEAR(rig.inputs[0][0], 0.5f, 1e-5);
  EXPECT_EQ(rig.inputs[0][1], 0.25f);
  EXPECT_EQ(out->size(), 2);
  // A condition beyond the scaler's range is clamped before the layer.
  rig.node.process(*out, nullptr, 1000.0f, 0.0f, 1.0f);
  EXPECT_LE(rig.inputs[1][0], 1.0f);
  EXPECT_GE(rig.inputs[1][0], 0.99f);
}

TEST(GaussianNoise, OneStateOneOutputAndAZeroScaleIgnoresTheState) {
  NoiseRig rig(6);
  auto a = rig.portable.createVector(1, true), b = rig.portable.createVector(1, true);
  rig.node.processWithNoise(*a, 1234, 3.0f, 1.0f, 1.0f);
  // The repeat shows that the output depends on the state passed in and not on anything kept from
  // the call before.
  rig.node.processWithNoise(*b, 1234, 3.0f, 1.0f, 1.0f);
  EXPECT_EQ(a->toVector(), b->toVector());
  rig.node.processWithNoise(*b, 4321, 3.0f, 1.0f, 1.0f);
  EXPECT_NE(a->toVector(), b->toVector());
  rig.node.processWithNoise(*a, 1, 3.0f, 1.0f, 0.0f);
  rig.node.processWithNoise(*b, 2, 3.0f, 1.0f, 0.0f);
  EXPECT_EQ(a->toVector(), b->toVector());
  // Noise fills the first n = 6 elements; the condition and the extra value follow it and are not
  // zero here.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a->get(i), 0.0f);
}

struct PhaseRig {
  PhaseRig() : weights(&portable), node(&portable, 3) {
    // With an identity scaler and layer the output is the assembled frame itself.
    bound = test::attachAll(node, nodes(test::identityScaler(weights), test::identityLayer(&portable)));
  }
  PortableBackend portable;
  test::Weights weights;
  PhaseFeatureNode node;
  bool bound = false;
};

TEST(PhaseFeature, FourRaisedCosinesAQuarterPeriodApart) {
  PhaseRig rig;
  ASSERT_TRUE(rig.bound);
  TensorList a = test::framesList(&rig.portable, {{7.0f}, {8.0f}}, true);
  TensorList b = test::framesList(&rig.portable, {{1.0f, 2.0f}, {3.0f, 4.0f}});
  TensorList c = test::framesList(&rig.portable, {{9.0f}, {9.5f}});
  const float phases[2] = {0.0f, 0.25f};
  TensorList out;
  rig.node.process(out, a, b, c, phases, 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out.endOfStream);
  // The order is a, b, four cosine values, c. Phase 0 gives {0.5, 1, 0.5, 0}; a quarter period
  // later the same pattern has moved one place to the right, {0, 0.5, 1, 0.5}.
  const std::vector<std::vector<float>> expected = {{7, 1, 2, 0.5f, 1, 0.5f, 0, 9}, {8, 3, 4, 0, 0.5f, 1, 0.5f, 9.5f}};
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t j = 0; j < 8; ++j) EXPECT_NEAR(out[i].get(static_cast<int>(j)), expected[i][j], 1e-6) << i << j;
}

TEST(PhaseFeature, AnEmptyBlockAKeepsOnlyItsFlagAndAnEmptyAStartsWithB) {
  PhaseRig rig;
  TensorList empty, b = test::framesList(&rig.portable, {{1.0f}}), out = test::framesList(&rig.portable, {{5.0f}});
  empty.endOfStream = true;
  // `out` starts with an old frame, which the call has to drop even though there is nothing to
  // write. With a count of 0 the phases may be null.
  rig.node.process(out, empty, b, b, nullptr, 0);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(out.endOfStream);

  // These lists hold one frame of zero elements, unlike the empty list above, so a record is made:
  // 0 + 1 + 4 + 0 = 5 elements, with b's at the front.
  TensorList a = test::framesList(&rig.portable, {{}}), c = test::framesList(&rig.portable, {{}});
  const float phase = 0.0f;
  rig.node.process(out, a, b, c, &phase, 1);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 5);
  EXPECT_EQ(out[0].get(0), 1.0f);
  EXPECT_EQ(rig.node.shapeMismatches(), 0);
}

TEST(LayerWrapper, ReportsNoLatencyAroundADelayingLayer) {
  PortableBackend portable;
  LayerWrapperNode wrapper(&portable, 4, 5);
  ASSERT_TRUE(test::attachAll(wrapper, nodes(test::identityLayer(&portable, 3))));
  // The child delays by 3 frames, yet the wrapper reports 0, so a caller cannot learn of the delay
  // from latency().
  EXPECT_EQ(wrapper.latency(), 0);
  EXPECT_EQ(wrapper.strideNumerator(), 1);
  EXPECT_EQ(wrapper.firstParameter(), 4);
  EXPECT_EQ(wrapper.secondParameter(), 5);
  LayerProcess& process = wrapper;
  TensorList in = test::framesList(&portable, {{1.0f}, {2.0f}, {3.0f}, {4.0f}}), out;
  process.process(out, in);
  ASSERT_EQ(out.size(), 1u);  // the child's delay still holds three frames
  EXPECT_EQ(out[0].get(0), 1.0f);
}

TEST(BranchSum, AddsOverTheFramesBothBranchesProduced) {
  PortableBackend portable;
  BranchSumNode sum(&portable, 1, 2);
  ASSERT_TRUE(test::attachAll(sum, nodes(test::identityLayer(&portable, 1), test::constantLayer(&portable, {10, 20}))));
  TensorList in = test::framesList(&portable, {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}), out;
  sum.process(out, in);
  // The output has the two frames of the constant branch, although the delayed branch released
  // one.
  ASSERT_EQ(out.size(), 2u);
  // Branch 1 released one frame (its delay holds the second).
  EXPECT_EQ(out[0].toVector(), (std::vector<float>{11, 22}));
  // With no partner from the delayed branch, the second frame is the constant unchanged.
  EXPECT_EQ(out[1].toVector(), (std::vector<float>{10, 20}));
  // The branches differ in width, 3 against 2. The sum covers the common 2 elements, 1 + 10 and 2
  // + 20, and the difference shows up in this counter instead of stopping the call.
  EXPECT_GT(sum.shapeMismatches(), 0);
}

}  // namespace
}  // namespace morvanta
