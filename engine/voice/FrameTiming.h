#pragma once

#include <cmath>
#include <cstdint>

namespace morvanta {

// Rounds to the nearest integer with halves away from zero, the way the
// engine derives its hop: 0.49999997 with the product's sign is added, then
// the sum is truncated toward zero (so 2.5 gives 3 and 0.5 gives 1). Values
// that do not fit a 32-bit integer, and NaN, answer 0.
inline std::int32_t roundHalfAway(float value) {
  if (!std::isfinite(value) || std::fabs(value) >= 2147483520.0f) return 0;
  const float biased = value + std::copysign(0.49999997f, value);
  return static_cast<std::int32_t>(biased);
}

// Samples per analysis frame: sample rate (Hz) x frame period (s), both in
// single precision, rounded as above.
inline std::int32_t frameSizeFor(std::int32_t sampleRate, float framePeriod) {
  return roundHalfAway(static_cast<float>(sampleRate) * framePeriod);
}

}  // namespace morvanta
