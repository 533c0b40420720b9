/*
 * Builds reproducible noise vectors from scalars: encodeScalar adds up one seeded Gaussian vector
 * per term, and generatedVoiceNoise mixes three such sums. Each term has its own sampler, so its
 * vector depends on its seed alone. The number and order of draws and the float rounding fix the
 * values, so changing them changes the result for the same input.
 */
#include "engine/voice/ScalarEncoder.h"

#include <algorithm>
#include <cmath>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

float PolarNormalSampler::next() {
  if (hasCached_) {
    hasCached_ = false;
    return cached_;
  }
  float p = 0.0f;
  float q = 0.0f;
  float s = 0.0f;
  // Keeps only points inside the unit circle and off both axes, so s is above 0 unless its squares
  // underflow; each retry uses up two more generator outputs.
  do {
    p = uniform();
    q = uniform();
    s = p * p + q * q;
  } while (q == 0.0f || p == 0.0f || !(s < 1.0f));
  float logS = 0.0f;
  if (s > 0.0001f) {
    logS = std::log(s);
  } else {
    // Scales the larger coordinate into [1, 2) and adds the removed factor back as g times 2 ln 2.
    // For p = q = 2^-10, g is -10, s becomes 2 and logS is 0.6931 - 13.8629 = -13.1698. The result
    // is unchanged, since p / sqrt(s) doesn't depend on the scale.
    const int g = std::ilogb(std::max(std::fabs(p), std::fabs(q)));
    p = std::scalbn(p, -g);
    q = std::scalbn(q, -g);
    s = p * p + q * q;
    logS = std::log(s) + static_cast<float>(g) * 1.3862944f;
  }
  const float h = std::sqrt(-2.0f * logS / s);
  cached_ = q * h;
  hasCached_ = true;
  return p * h;
}

void encodeScalar(const ScalarEncoderSettings& settings, float* output, int count, float value) {
  const int terms = settings.terms;
  const int levels = settings.levels;
  // Without a term the embedding would be 0 / 0; with negative levels the
  // clamp below has no range.
  ENGINE_CHECK(terms >= 1, "a scalar encoder needs at least one term");
  ENGINE_CHECK(levels >= 0, "a scalar encoder's level count must not be negative");
  ENGINE_CHECK(count >= 0, "the embedding size must not be negative");
  std::fill(output, output + count, 0.0f);
  constexpr float kPi = 3.1415927f;
  // The terms' phase offsets run evenly from 0 to one whole turn, c / (T - 1)
  // divided exactly so; a single term sits at offset 0 (there is no spacing
  // to divide by).
  for (int c = 0; c < terms; ++c) {
    const float phase = (terms > 1 ? static_cast<float>(c) / static_cast<float>(terms - 1) : 0.0f) + value;
    const float d = std::cos(phase * kPi * 2.0f);
    const float rounded = std::round(static_cast<float>(levels) * d + 0.5f);
    // The clamp is needed at the top: with 16 levels and d = 1, 16.5 rounds to 17 and is brought
    // back to 16.
    const int k = std::clamp(static_cast<int>(rounded), -levels, levels);
    // Unsigned arithmetic makes a negative k wrap and come back once levels is added: k = -16 with
    // 16 levels adds 0.
    const std::uint32_t seed = static_cast<std::uint32_t>(k) + static_cast<std::uint32_t>(levels) + settings.seed +
                               static_cast<std::uint32_t>(c) * static_cast<std::uint32_t>(levels) - 1u;
    PolarNormalSampler normal(seed);
    // An even number of skipped draws leaves no cached value, so output[0] begins a new pair.
    for (int skip = 0; skip < 16; ++skip) (void)normal.next();
    for (int i = 0; i < count; ++i) output[i] += normal.next();
  }
  // A sum of T independent unit normals has variance T, so this division brings it back to 1.
  const float scale = std::sqrt(static_cast<float>(terms));
  for (int i = 0; i < count; ++i) output[i] /= scale;
}

std::array<float, kVoiceVectorSize> generatedVoiceNoise(float x, float y, float hue) {
  std::array<float, kVoiceVectorSize> eh{};
  std::array<float, kVoiceVectorSize> ex{};
  std::array<float, kVoiceVectorSize> ey{};
  encodeScalar(kHueEncoder, eh.data(), kVoiceVectorSize, hue);
  encodeScalar(kCharacterXEncoder, ex.data(), kVoiceVectorSize, x);
  encodeScalar(kCharacterYEncoder, ey.data(), kVoiceVectorSize, y);
  std::array<float, kVoiceVectorSize> v{};
  for (int i = 0; i < kVoiceVectorSize; ++i) {
    const auto mixed = static_cast<float>(static_cast<double>(eh[i]) +
                                          (0.3 * static_cast<double>(ex[i]) + 0.3 * static_cast<double>(ey[i])));
    v[i] = static_cast<float>(static_cast<double>(mixed) / 1.0862780491200215);
  }
  return v;
}

}  // namespace morvanta
