/*
 * Checks what the sampling heads draw, how their generator starts and moves, and which shapes they
 * refuse. Several tests use a projection with zero weights, so that the bias alone sets the
 * scores, means or spreads whatever the input is. Draws are then forced to known values, through
 * clamped noise or negligible spreads, or counted over hundreds of samples against wide bounds.
 * The generator starts from a fixed state, so the counts repeat from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modules/DenseIndexSampler.h"
#include "engine/modules/GaussianSampler.h"
#include "engine/modules/MixtureSampler.h"
#include "engine/modules/MultiHeadCategoricalSampler.h"
#include "engine/ops/NodeKeys.h"
#include "support/ModelFixtures.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using test::ModelFixtures;
using test::ModelLoader;

// A projection that ignores its input: zero weights, the given bias.
NodeSpec constantProjection(int in, const std::vector<float>& bias) {
  // The output width follows the bias, and the weight vector starts out as zeros. The size is
  // widened before the multiplication so that the product is not computed in int.
  const int out = static_cast<int>(bias.size());
  return build::linear(build::matrix(DenseWeights{out, in, std::vector<float>(static_cast<std::size_t>(out) * in)}),
                       build::vector(bias));
}

std::vector<float> logs(const std::vector<float>& p) {
  // A softmax over the logarithms of probabilities that sum to 1 gives those probabilities back,
  // so a test can state class shares directly.
  std::vector<float> out;
  for (float v : p) out.push_back(std::log(v));
  return out;
}

std::unique_ptr<VectorTensor> filled(ComputeBackend* backend, int size, float value) {
  auto v = backend->createVector(size, false);
  for (int i = 0; i < size; ++i) v->set(i, value);
  return v;
}

// Seeds are reduced modulo 2^31 - 1, and a remainder of 0 becomes 1, because a multiplicative
// generator would never leave 0. The first step then takes the state from 1 to 16807, and the draw
// is (16807 - 1) / 2^31, about 7.8e-6.
TEST(SamplingHeads, SeedsAndTheFirstStep) {
  ModelFixtures f;
  ModelLoader loader;
  auto head = loader.loadAs<GaussianSampler>(build::gaussianSampler(f.linear(2, 4)));
  ASSERT_NE(head, nullptr);
  for (std::uint64_t seed : {0ull, 2147483647ull, 2ull * 2147483647ull}) {
    head->seedSampler(seed);
    EXPECT_EQ(head->generator().state(), 1u) << seed;
  }
  ParkMillerRandom reference;
  EXPECT_EQ(reference.uniform(), static_cast<float>(16806.0 * 0x1p-31));
  EXPECT_EQ(reference.state(), 16807u);

  auto index = loader.loadAs<DenseIndexSampler>(build::denseIndexSampler(f.linear(2, 3)));
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->generator().state(), 1u);
  const auto x = filled(loader.backend(), 2, 0.5f);
  index->sampleIndex(*x, 1.0f);
  EXPECT_EQ(index->generator().state(), 16807u);

  // Seeding 1 and not seeding give the same draws.
  const NodeSpec spec = build::gaussianSampler(f.linear(2, 4));
  auto seeded = loader.loadAs<GaussianSampler>(spec);
  auto unseeded = loader.loadAs<GaussianSampler>(spec);
  seeded->seedSampler(1);
  auto a = loader.backend()->createVector(2, false), b = loader.backend()->createVector(2, false);
  for (int i = 0; i < 5; ++i) {
    seeded->sample(*a, *x);
    unseeded->sample(*b, *x);
    EXPECT_EQ(a->toVector(), b->toVector());
  }
}

TEST(SamplingHeads, TheSoftmaxPathDrawsFromTheMiddleOfTheRange) {
  // u = uniform x 0.99 + 0.005: the first draw (uniform 7.8e-6) lands at
  // 0.00501, past class 0 (0.004) and inside class 1.
  ModelLoader loader;
  auto head =
      loader.loadAs<DenseIndexSampler>(build::denseIndexSampler(constantProjection(2, logs({0.004f, 0.002f, 0.994f}))));
  ASSERT_NE(head, nullptr);
  const auto x = filled(loader.backend(), 2, 1.0f);
  // The raw draw of 7.8e-6 would fall below 0.004 and pick class 0, so the result 1 shows that the
  // range was narrowed first.
  EXPECT_EQ(head->sampleIndex(*x, 1.0f), 1);
}

TEST(SamplingHeads, TheNucleusPathDrawsOnlyKeptClasses) {
  ModelLoader loader;
  auto head =
      loader.loadAs<DenseIndexSampler>(build::denseIndexSampler(constantProjection(2, logs({0.4f, 0.4f, 0.1f, 0.1f}))));
  ASSERT_NE(head, nullptr);
  // The cut at 0.2 is the limit of 0.5 times the largest probability, 0.4. Both classes of 0.1
  // drop out and the other two share the 400 draws, about 200 each, so 100 leaves a wide margin.
  head->nucleusLimit = 0.5f;  // cuts everything below 0.2
  const auto x = filled(loader.backend(), 2, 1.0f);
  int counts[4] = {0, 0, 0, 0};
  for (int i = 0; i < 400; ++i) ++counts[head->sampleIndex(*x, 1.0f)];
  EXPECT_EQ(counts[2] + counts[3], 0);
  EXPECT_GT(counts[0], 100);
  EXPECT_GT(counts[1], 100);
}

TEST(SamplingHeads, GaussianDefaultsClampTheNoiseAndNonPositiveSpreadsGiveTheMean) {
  ModelLoader loader;
  const std::vector<float> means{0.5f, -2.0f, 3.0f}, logSpreads{-1.0f, 0.0f, 0.5f};
  std::vector<float> bias = means;
  bias.insert(bias.end(), logSpreads.begin(), logSpreads.end());
  auto head = loader.loadAs<GaussianSampler>(build::gaussianSamplerWithFloor(0.25f, constantProjection(2, bias)));
  ASSERT_NE(head, nullptr);
  EXPECT_FLOAT_EQ(head->spreadFloor(), 0.25f);
  head->noiseGain = 1e6f;  // every draw lands on a clamp bound
  const auto x = filled(loader.backend(), 2, 0.0f);
  auto out = loader.backend()->createVector(3, false);
  for (int draw = 0; draw < 4; ++draw) {
    head->sample(*out, *x);
    for (int i = 0; i < 3; ++i) {
      // The floor is added after the exponential, and the noise is clamped at 3 either way. For
      // element 1 the spread is exp(0) + 0.25 = 1.25, so the output lies 3.75 above or below -2.
      // The sign depends on the draw, hence the absolute value.
      const float spread = std::exp(logSpreads[i]) + 0.25f;
      EXPECT_NEAR(std::fabs(out->get(i) - means[i]), 3.0f * spread, 1e-5f) << i;
    }
  }
  // Zero, negative and NaN factors must each give the mean exactly; a NaN that reached the
  // multiplication would spoil the output.
  head->spreadFactors = {0.0f, -1.0f, std::nanf("")};
  head->sample(*out, *x);
  EXPECT_EQ(out->toVector(), means);
}

TEST(SamplingHeads, MixtureTemperatures) {
  // Two components whose scores differ by 0.05. Shared mode with no spread
  // factors divides them by 0.01, so component 1 wins about 99 % of draws;
  // per element with no factors they stay as they are (about 51 %).
  ModelLoader loader;
  const int n = 3, k = 2;
  std::vector<float> means, spreads;
  // The components of one element lie next to each other, so the means are 0, 10, 1, 11, 2, 12.
  // exp(-40) is about 4e-18, which leaves a sample practically at its component's mean.
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < k; ++c) {
      means.push_back(10.0f * c + i);
      spreads.push_back(-40.0f);
    }
  const auto mixture = [&](bool perElement) {
    std::vector<float> scores;
    for (int i = 0; i < (perElement ? n : 1); ++i) {
      scores.push_back(0.0f);
      scores.push_back(0.05f);
    }
    return loader.loadAs<MixtureSampler>(build::mixtureSampler(7, n, k, perElement, constantProjection(2, scores),
                                                               constantProjection(2, means),
                                                               constantProjection(2, spreads)));
  };
  const auto x = filled(loader.backend(), 2, 0.0f);
  auto out = loader.backend()->createVector(n, false);
  auto shared = mixture(false);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->reservedWord(), 7);
  int winners = 0;
  for (int draw = 0; draw < 200; ++draw) {
    shared->sample(*out, *x);
    const int c = out->get(0) > 5.0f ? 1 : 0;
    winners += c;
    for (int i = 0; i < n; ++i) ASSERT_NEAR(out->get(i), 10.0f * c + i, 1e-3f);  // one component for all
  }
  // A gap of 0.05 / 0.01 = 5 gives component 1 a share of 1 / (1 + exp(-5)), about 0.993, or some
  // 199 of 200 draws.
  EXPECT_GT(winners, 190);
  auto each = mixture(true);
  ASSERT_NE(each, nullptr);
  winners = 0;
  for (int draw = 0; draw < 200; ++draw) {
    each->sample(*out, *x);
    for (int i = 0; i < n; ++i) winners += out->get(i) > 5.0f ? 1 : 0;
  }
  // 600 choices at about 0.512 give some 307 wins. Dividing the scores by 0.01 here as well would
  // give about 596 and break the upper bound.
  EXPECT_GT(winners, 210);
  EXPECT_LT(winners, 390);
}

// Counts of zero are refused by the factory, while projection widths that do not fit are refused
// at the bind. The error code tells the two apart.
TEST(SamplingHeads, FactoriesAndBindsRefuseWhatCannotSample) {
  ModelFixtures f;
  ModelLoader loader;
  DeserializeError error;
  EXPECT_EQ(loader.load(build::mixtureSampler(0, 0, 3, false, f.linear(2, 3), f.linear(2, 0), f.linear(2, 0)), &error),
            nullptr);
  EXPECT_EQ(error.code, DeserializeErrorCode::kFactoryRejected);
  EXPECT_EQ(loader.load(build::mixtureSampler(0, 2, 0, false, f.linear(2, 1), f.linear(2, 1), f.linear(2, 1)), &error),
            nullptr);
  EXPECT_EQ(error.code, DeserializeErrorCode::kFactoryRejected);
  // Widths other than K (shared scores) and K x N.
  EXPECT_EQ(loader.load(build::mixtureSampler(0, 2, 3, false, f.linear(2, 6), f.linear(2, 6), f.linear(2, 6)), &error),
            nullptr);
  EXPECT_EQ(error.code, DeserializeErrorCode::kBindFailed);
  EXPECT_NE(loader.load(build::mixtureSampler(0, 2, 3, false, f.linear(2, 3), f.linear(2, 6), f.linear(2, 6))),
            nullptr);
  EXPECT_EQ(loader.load(build::mixtureSampler(0, 2, 3, true, f.linear(2, 6), f.linear(2, 6), f.linear(3, 6))), nullptr);
  // Five values cannot be split into equally many means and spreads.
  EXPECT_EQ(loader.load(build::gaussianSampler(f.linear(2, 5))), nullptr);
  EXPECT_EQ(loader.load(NodeSpec(keys::kGaussianSamplerFloor, {0, 0}, {f.linear(2, 4)})), nullptr);
  // The heads must agree on the number of classes, 3 against 4 here. Their input widths may
  // differ, as the next test shows with 2 + 1 = 3.
  EXPECT_EQ(loader.load(build::multiHeadCategoricalSampler({f.linear(2, 3), f.linear(2, 4)})), nullptr);
}

TEST(SamplingHeads, ResetKeepsTheGeneratorAndClonesStartAfresh) {
  ModelFixtures f;
  ModelLoader loader;
  auto head =
      loader.loadAs<MultiHeadCategoricalSampler>(build::multiHeadCategoricalSampler({f.linear(2, 3), f.linear(1, 3)}));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->outputSize(), 2);
  EXPECT_EQ(head->inputSize(), 3);
  head->scoreFactors = {2.0f};
  const auto x = filled(loader.backend(), 3, 0.3f);
  auto out = loader.backend()->createVector(2, false);
  head->sample(*out, *x);
  const std::uint32_t state = head->generator().state();
  // The state must have left its start value, or the check after reset would pass even if reset
  // restarted the generator.
  EXPECT_NE(state, 1u);
  head->reset();
  EXPECT_EQ(head->generator().state(), state);
  auto copy = head->clone(nullptr);
  auto* typed = dynamic_cast<MultiHeadCategoricalSampler*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->generator().state(), 1u);
  // The clone takes over the tuned factors but not the position in the random sequence.
  EXPECT_EQ(typed->scoreFactors, head->scoreFactors);
}

}  // namespace
}  // namespace morvanta
