#pragma once

#include <cstdint>

namespace morvanta {

// The PCG32 generator: a 64-bit linear congruential state (multiplier
// 6364136223846793005, increment 0xda3e39cb94b95bdb) whose output is the
// XSH-RR permutation of the state before the step.
struct Pcg32 {
  static constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
  static constexpr std::uint64_t kIncrement = 0xda3e39cb94b95bdbULL;

  std::uint64_t state = 0;

  std::uint32_t next() {
    const std::uint64_t old = state;
    state = old * kMultiplier + kIncrement;
    const auto shifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<std::uint32_t>(old >> 59);
    return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
  }
};

// Standard normal variates in pairs by Marsaglia's polar method, with a
// rescaling guard for tiny radii; the second variate of a pair is cached.
struct NormalSampler {
  float mean = 0.0f;
  float deviation = 1.0f;
  float cached = 0.0f;
  bool hasCached = false;
  bool swap = false;

  float draw(Pcg32& generator);
};

}  // namespace morvanta
