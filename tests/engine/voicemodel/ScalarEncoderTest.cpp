#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/voice/ScalarEncoder.h"

namespace morvanta {
namespace {

std::vector<float> encode(const ScalarEncoderSettings& s, float value) {
  std::vector<float> out(128);
  encodeScalar(s, out.data(), 128, value);
  return out;
}

TEST(ScalarEncoder, EqualInputsGiveEqualVectorsAndNearbyValuesShareTheirLevels) {
  EXPECT_EQ(encode(kHueEncoder, 0.3f), encode(kHueEncoder, 0.3f));
  EXPECT_NE(encode(kHueEncoder, 0.3f), encode(kHueEncoder, 0.6f));
  EXPECT_NE(encode(kHueEncoder, 0.3f), encode(kCharacterXEncoder, 0.3f));
  // Values so close that no term's quantised cosine changes.
  EXPECT_EQ(encode(kCharacterYEncoder, 0.5f), encode(kCharacterYEncoder, 0.5f + 1e-6f));
  // The embedding is a sum of T unit normal vectors over √T: unit variance.
  double sum = 0.0;
  for (float v : encode(kCharacterXEncoder, 0.1f)) sum += static_cast<double>(v) * v;
  EXPECT_NEAR(sum / 128.0, 1.0, 0.35);
  const auto a = generatedVoiceNoise(0.2f, 0.7f, 0.4f);
  EXPECT_EQ(a, generatedVoiceNoise(0.2f, 0.7f, 0.4f));
  EXPECT_NE(a, generatedVoiceNoise(0.8f, 0.7f, 0.4f));
  EXPECT_FLOAT_EQ(generatedVoiceCondition(0.0f), 42.0f);
  EXPECT_FLOAT_EQ(generatedVoiceCondition(1.0f), 78.0f);
}

// The quantised cosine of every term, as the encoding describes it: term c
// of T takes cos((c / (T - 1) + u) 2π) to the nearest of the levels -Q..Q.
std::vector<int> levelsOf(const ScalarEncoderSettings& s, float u) {
  std::vector<int> k;
  for (int c = 0; c < s.terms; ++c) {
    const float d = std::cos((static_cast<float>(c) / static_cast<float>(s.terms - 1) + u) * 3.1415927f * 2.0f);
    k.push_back(std::clamp(static_cast<int>(std::round(static_cast<float>(s.levels) * d + 0.5f)), -s.levels, s.levels));
  }
  return k;
}

// Over value pairs a small step apart, across the whole range: the
// embeddings are equal exactly when every term's level agrees, and differ
// when only one term's level differs.
TEST(ScalarEncoder, TheEmbeddingDependsOnTheValueOnlyThroughTheTermsLevels) {
  for (const ScalarEncoderSettings& s : {kHueEncoder, kCharacterXEncoder, kCharacterYEncoder}) {
    int agreeing = 0;
    int oneApart = 0;
    for (int i = 0; i < 400; ++i) {
      const float u = static_cast<float>(i) / 400.0f;
      const float v = u + 2e-4f;
      const std::vector<int> ku = levelsOf(s, u);
      const std::vector<int> kv = levelsOf(s, v);
      int differing = 0;
      for (std::size_t c = 0; c < ku.size(); ++c) differing += ku[c] != kv[c] ? 1 : 0;
      if (differing == 0) {
        ++agreeing;
        EXPECT_EQ(encode(s, u), encode(s, v)) << u;
      } else {
        oneApart += differing == 1 ? 1 : 0;
        EXPECT_NE(encode(s, u), encode(s, v)) << u << ", " << differing << " terms";
      }
    }
    EXPECT_GT(agreeing, 40);
    EXPECT_GT(oneApart, 40);
  }
}

// Each term adds the standard normals of a standard mt19937 seeded with
// k + Q + s + c Q - 1 (32-bit unsigned, so it may wrap), after 16 discarded
// variates. With two terms both see the same cosine, so their levels are
// known: 16 at u = 0 (17 clamped) and -16 at u = 0.5.
TEST(ScalarEncoder, EachTermsNormalsComeFromTheGeneratorSeededByItsLevelAndIndex) {
  const struct {
    float value;
    std::uint32_t seed;
    std::uint32_t firstTermSeed;  // k + Q + s - 1; the second term's is Q more
  } rows[] = {{0.0f, 1000u, 1031u}, {0.5f, 1000u, 999u}, {0.5f, 0u, 0xffffffffu}, {0.0f, 0xfffffff0u, 0x0000000fu}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seed);
    const ScalarEncoderSettings s{2, 16, row.seed};
    std::vector<float> out(40);
    encodeScalar(s, out.data(), 40, row.value);
    PolarNormalSampler first(row.firstTermSeed);
    PolarNormalSampler second(row.firstTermSeed + 16u);
    for (int skip = 0; skip < 16; ++skip) {
      (void)first.next();
      (void)second.next();
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      const float sum = first.next() + second.next();
      EXPECT_FLOAT_EQ(out[i], sum / std::sqrt(2.0f)) << i;
    }
  }
}

// The terms' phase offsets run from 0 to one turn in T - 1 steps, and a lone
// term (no step to divide by) sits at offset 0: its level is that of the
// value's own cosine. Each row lists every term's level; the embedding is
// the sum of the normals those levels seed over √T, finite throughout.
TEST(ScalarEncoder, TermsSpreadTheirPhasesOverOneTurnAndALoneTermTakesTheValuesOwn) {
  const struct {
    std::int32_t terms;
    std::int32_t levels;
    float value;
    std::vector<int> termLevels;
  } rows[] = {
      {1, 16, 0.0f, {16}},                 // cos 0 = 1: 16.5 rounds to 17, clamped to 16
      {1, 16, 0.5f, {-16}},                // cos π = -1: -15.5 rounds away from zero
      {1, 16, 0.1f, {13}},                 // 16 cos 36° + 0.5 = 13.44
      {1, 0, 0.7f, {0}},                   // no levels: every term at 0
      {3, 16, 0.0f, {16, -16, 16}},        // offsets 0, 1/2, 1
      {3, 16, 0.1f, {13, -12, 13}},        // 36°, 216°, 396°
      {5, 4, 0.1f, {4, -2, -3, 3, 4}},     // 36°, 126°, 216°, 306°, 396°
  };
  constexpr std::uint32_t kSeed = 5000u;
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.terms << " terms, " << row.levels << " levels at " << row.value);
    const ScalarEncoderSettings s{row.terms, row.levels, kSeed};
    std::vector<float> out(24, -1.0f);
    encodeScalar(s, out.data(), 24, row.value);
    std::vector<float> want(out.size(), 0.0f);
    for (int c = 0; c < row.terms; ++c) {
      const int k = row.termLevels[static_cast<std::size_t>(c)];
      PolarNormalSampler normal(static_cast<std::uint32_t>(k + row.levels + c * row.levels - 1) + kSeed);
      for (int skip = 0; skip < 16; ++skip) (void)normal.next();
      for (float& w : want) w += normal.next();
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_TRUE(std::isfinite(out[i])) << i;
      EXPECT_FLOAT_EQ(out[i], want[i] / std::sqrt(static_cast<float>(row.terms))) << i;
    }
  }
}

// Settings that cannot make an embedding end the process instead of
// leaving 0 / 0 values or an empty clamp range behind.
TEST(ScalarEncoderDeathTest, SettingsWithoutTermsOrWithNegativeLevelsAreProgrammingErrors) {
  std::vector<float> out(8);
  EXPECT_DEATH(encodeScalar({0, 16, 1u}, out.data(), 8, 0.5f), "at least one term");
  EXPECT_DEATH(encodeScalar({-3, 16, 1u}, out.data(), 8, 0.5f), "at least one term");
  EXPECT_DEATH(encodeScalar({4, -1, 1u}, out.data(), 8, 0.5f), "level count");
}

// The sampler's uniforms are the outputs of the standard generator: with
// mt19937's default seed 5489 its first two outputs are 3499211612 and
// 581869302, and they make an accepted pair.
TEST(ScalarEncoder, TheSamplersGeneratorIsTheStandardMersenneTwister) {
  const float p = 3499211612.0f * 0x1p-32f * 2.0f - 1.0f;
  const float q = 581869302.0f * 0x1p-32f * 2.0f - 1.0f;
  const float s = p * p + q * q;
  ASSERT_LT(s, 1.0f);
  const float h = std::sqrt(-2.0f * std::log(s) / s);
  PolarNormalSampler sampler(5489u);
  EXPECT_FLOAT_EQ(sampler.next(), p * h);
  EXPECT_FLOAT_EQ(sampler.next(), q * h);
}

TEST(ScalarEncoder, PolarSamplerReturnsCachedPartnersAndMatchesAWrittenOutReference) {
  PolarNormalSampler sampler(1234u);
  std::mt19937 g(1234u);
  for (int pair = 0; pair < 50; ++pair) {
    float p, q, s;
    do {
      p = static_cast<float>(g()) * 0x1p-32f * 2.0f - 1.0f;
      q = static_cast<float>(g()) * 0x1p-32f * 2.0f - 1.0f;
      s = p * p + q * q;
    } while (p == 0.0f || q == 0.0f || s >= 1.0f);
    ASSERT_GT(s, 0.0001f);  // the guard is not reached by these seeds
    const float h = std::sqrt(-2.0f * std::log(s) / s);
    EXPECT_FLOAT_EQ(sampler.next(), p * h);
    EXPECT_FLOAT_EQ(sampler.next(), q * h);
  }
}

}  // namespace
}  // namespace morvanta
