/*
 * Derives every value from one integer state: uniform() takes one step, normal() at least two for
 * each pair it makes, and the fills loop over these, so the order of calls decides the results.
 */
#include "engine/tensor/ParkMillerRandom.h"

#include <cmath>

namespace morvanta {

void ParkMillerRandom::seed(std::uint64_t seedValue) {
  state_ = static_cast<std::uint32_t>(seedValue % static_cast<std::uint64_t>(kModulus));
  if (state_ == 0) state_ = 1;
  hasSpare_ = false;
  spare_ = 0.0f;
}

std::uint32_t ParkMillerRandom::next() {
  const std::int32_t s = static_cast<std::int32_t>(state_);
  // Keeps each product within 32 bits. For s = 127773 this gives 0 - 2836, and adding the modulus
  // yields 2147480811, which is 16807 x 127773.
  std::int32_t t = 16807 * (s % 127773) - 2836 * (s / 127773);
  if (t < 0) t += kModulus;
  state_ = static_cast<std::uint32_t>(t);
  return state_;
}

float ParkMillerRandom::uniform() {
  // The largest state gives 2147483645 x 2^-31, which rounds to 1.0f as a float; hence the limit
  // below.
  const double u = static_cast<double>(next() - 1u) * 0x1p-31;
  const float f = static_cast<float>(u);
  constexpr float kBelowOne = 0x1.fffffep-1f;
  return f < kBelowOne ? f : kBelowOne;
}

float ParkMillerRandom::normal() {
  if (hasSpare_) {
    hasSpare_ = false;
    return spare_;
  }
  double u1 = 0.0, u2 = 0.0, s = 0.0;
  // Rejects points outside the unit circle, and the origin, where log(s) / s is undefined.
  do {
    u1 = 2.0 * uniform() - 1.0;
    u2 = 2.0 * uniform() - 1.0;
    s = u1 * u1 + u2 * u2;
  } while (s > 1.0 || s == 0.0);
  const double factor = std::sqrt(-2.0 * std::log(s) / s);
  spare_ = static_cast<float>(u2 * factor);
  hasSpare_ = true;
  return static_cast<float>(u1 * factor);
}

void ParkMillerRandom::fillUniform(float* values, int count, float lo, float hi) {
  for (int i = 0; i < count; ++i) values[i] = lo + uniform() * (hi - lo);
}

void ParkMillerRandom::fillNormal(float* values, int count, float mean, float stddev) {
  for (int i = 0; i < count; ++i) values[i] = mean + stddev * normal();
}

}  // namespace morvanta
