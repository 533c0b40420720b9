#pragma once

// Inputs and scalar models for checking generated vector routines against
// the portable back end.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/tensor/VectorTensor.h"

namespace morvanta::test {

// The element counts every routine is checked at.
inline std::vector<int> kernelTestSizes() {
  std::vector<int> sizes;
  for (int n = 1; n <= 80; ++n) sizes.push_back(n);
  for (int n : {255, 256, 1000, 1024}) sizes.push_back(n);
  return sizes;
}

// Deterministic values in [lo, hi) for element count n and stream `salt`.
inline std::vector<float> testValues(int n, std::uint32_t salt, float lo, float hi) {
  std::uint32_t state = 2463534242u ^ (static_cast<std::uint32_t>(n) * 2654435761u) ^ (salt * 40503u);
  std::vector<float> values(static_cast<std::size_t>(n));
  for (float& v : values) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    v = lo + (hi - lo) * static_cast<float>(state >> 8) * 0x1p-24f;
  }
  return values;
}

inline void setValues(VectorTensor& v, const std::vector<float>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) v.set(static_cast<int>(i), values[i]);
}

// Distance in units in the last place between two finite floats.
inline std::int64_t ulpDistance(float a, float b) {
  auto ordered = [](float f) {
    std::int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits < 0 ? static_cast<std::int64_t>(INT32_MIN) - bits : static_cast<std::int64_t>(bits);
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// The generated softmax's exponential, e^-t ~ (1 + P1 t + P2 t^2)^16 with t
// limited to 12, evaluated in double precision.
inline double polynomialExp(double t) {
  t = std::min(t, 12.0);
  double e = 1.0 - 0.0623992 * t + 0.0018032 * t * t;
  for (int i = 0; i < 4; ++i) e *= e;
  return e;
}

// The softmax the generated routine approximates, with its own exponential.
inline std::vector<double> polynomialSoftmax(const std::vector<float>& x) {
  const float peak = *std::max_element(x.begin(), x.end());
  std::vector<double> e(x.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += e[i] = polynomialExp(static_cast<double>(peak - x[i]));
  for (double& v : e) v /= sum;
  return e;
}

}  // namespace morvanta::test
