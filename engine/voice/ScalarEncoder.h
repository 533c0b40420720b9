#pragma once

// Deterministic embeddings of scalars in [0, 1], from which a generated
// voice is made: every term quantises a shifted cosine of the value to one
// of 2Q + 1 levels and adds a fixed Gaussian vector chosen by that level, so
// nearby values share most terms and their embeddings vary smoothly.

#include <array>
#include <cstdint>
#include <random>

namespace morvanta {

struct ScalarEncoderSettings {
  std::int32_t terms;
  std::int32_t levels;
  std::uint32_t seed;
};

inline constexpr ScalarEncoderSettings kHueEncoder{64, 16, 0xc001babeu};
inline constexpr ScalarEncoderSettings kCharacterXEncoder{64, 16, 0xdeadbeefu};
inline constexpr ScalarEncoderSettings kCharacterYEncoder{64, 16, 0x0badbabeu};

// The standard 32-bit Mersenne Twister (std::mt19937's parameters and
// seeding, so the same sequence) on 32-bit words: std::mt19937 keeps its
// state in uint_fast32_t, which is 64 bits wide here and twice as slow to
// seed and twist.
using Mt19937Words = std::mersenne_twister_engine<std::uint32_t, 32, 624, 397, 31, 0x9908b0dfu, 11, 0xffffffffu, 7,
                                                  0x9d2c5680u, 15, 0xefc60000u, 18, 1812433253u>;

// Standard normal variates by Marsaglia's polar method from 32-bit uniform
// outputs, in pairs (the second of a pair is cached), with a rescaling guard
// against underflow for tiny radii.
class PolarNormalSampler {
 public:
  explicit PolarNormalSampler(std::uint32_t seed) : generator_(seed) {}
  float next();

 private:
  float uniform() { return static_cast<float>(generator_()) * 0x1p-32f * 2.0f - 1.0f; }

  Mt19937Words generator_;
  float cached_ = 0.0f;
  bool hasCached_ = false;
};

// Fills output[0 .. count) with the embedding of `value`. Needs at least one
// term and no negative level count (checked).
void encodeScalar(const ScalarEncoderSettings& settings, float* output, int count, float value);

inline constexpr int kVoiceVectorSize = 128;
// The input of the voice model's noise node for a generated voice: the hue,
// x and y embeddings mixed (x and y at 0.3 each) and scaled by 1/√1.18.
std::array<float, kVoiceVectorSize> generatedVoiceNoise(float x, float y, float hue);
// The noise node's condition for character x: 42 at x = 0 to 78 at x = 1.
inline float generatedVoiceCondition(float x) { return 36.0f * x + 42.0f; }

}  // namespace morvanta
