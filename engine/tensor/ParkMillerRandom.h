#pragma once

#include <cstdint>

namespace morvanta {

// The minimal-standard Lehmer generator (multiplier 16807, modulus 2^31 - 1,
// Schrage's factorisation) with Marsaglia's polar method for normal values.
// Every back end holds one for its tensor fills and every sampling head its
// own, so that fills and draws are reproducible from a seed.
class ParkMillerRandom {
 public:
  static constexpr std::int32_t kModulus = 2147483647;

  explicit ParkMillerRandom(std::uint64_t seedValue = 1) { seed(seedValue); }

  // state = seed mod (2^31 - 1); a state of 0 becomes 1. Drops a cached spare.
  void seed(std::uint64_t seedValue);

  // Advances the state one step and returns it (1 .. 2^31 - 2).
  std::uint32_t next();

  // One step, then (state - 1) x 2^-31, limited to the largest float below 1
  // so the result really lies in [0, 1).
  float uniform();

  // A standard normal value by the polar method; the second variate of each
  // accepted pair is kept and returned by the next call.
  float normal();
  // values[i] = lo + uniform() * (hi - lo) in index order.
  void fillUniform(float* values, int count, float lo, float hi);
  // values[i] = mean + stddev * normal() in index order.
  void fillNormal(float* values, int count, float mean, float stddev);

  // Drops a kept second variate, so the next normal() draws a fresh pair.
  void discardSpare() { hasSpare_ = false; }

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 1;
  bool hasSpare_ = false;
  float spare_ = 0.0f;
};

}  // namespace morvanta
