#include <gtest/gtest.h>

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
