#pragma once

// Scalar models of the integer matrix arithmetic: the Q15 rounding multiply
// of pmulhrsw (with inputs of -32768 taken as -32767, so nothing overflows),
// the saturating 16-bit addition, and a whole quantized product in the order
// the generated routines add.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace morvanta::test {

inline std::int16_t saturate16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

// (x * w + 0x4000) >> 15 with x limited to -32767.
inline std::int16_t q15Multiply(std::int16_t x, std::int16_t w) {
  const std::int32_t limited = std::max<std::int32_t>(x, -32767);
  return static_cast<std::int16_t>((limited * static_cast<std::int32_t>(w) + 0x4000) >> 15);
}

inline std::int16_t saturatingAdd(std::int16_t a, std::int16_t b) {
  return saturate16(static_cast<std::int32_t>(a) + static_cast<std::int32_t>(b));
}

// The 16-bit weight a code stands for: 16-bit codes as they are, 8-bit codes
// shifted up by 8.
inline std::int16_t weightOfCode(const void* codes, std::size_t index, int elementBits) {
  if (elementBits == 8) return static_cast<std::int16_t>(static_cast<const std::int8_t*>(codes)[index] * 256);
  return static_cast<const std::int16_t*>(codes)[index];
}

// One output's 16-bit sum over inputs in order, starting from `start`.
template <typename WeightAt>
std::int16_t fixedPointSum(const std::vector<std::int16_t>& input, std::int16_t start, WeightAt weightAt) {
  std::int16_t sum = start;
  for (std::size_t r = 0; r < input.size(); ++r) sum = saturatingAdd(sum, q15Multiply(input[r], weightAt(r)));
  return sum;
}

// The input conversion: saturate16(round-to-nearest-even(x * 2^exponent)).
inline std::int16_t quantizeInput(float x, int inputExponent) {
  const float scaled = x * std::ldexp(1.0f, inputExponent);
  const float limited = std::clamp(scaled, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(std::nearbyint(limited));
}

// A dense quantized product as the fast matrix computes it: outputs x inputs
// codes stored input-major (code (j, r) at r * outputs + j), one scale per
// output.
inline std::vector<float> quantizedDenseModel(const void* codes, int elementBits, int inputExponent,
                                              const std::vector<float>& scales, int outputs,
                                              const std::vector<float>& x) {
  std::vector<std::int16_t> q(x.size());
  for (std::size_t r = 0; r < x.size(); ++r) q[r] = quantizeInput(x[r], inputExponent);
  const float factor = std::ldexp(1.0f, -inputExponent);
  std::vector<float> y(static_cast<std::size_t>(outputs));
  for (int j = 0; j < outputs; ++j) {
    const std::int16_t sum = fixedPointSum(q, 0, [&](std::size_t r) {
      return weightOfCode(codes, r * static_cast<std::size_t>(outputs) + static_cast<std::size_t>(j), elementBits);
    });
    y[static_cast<std::size_t>(j)] = static_cast<float>(sum) * (scales[static_cast<std::size_t>(j)] * factor);
  }
  return y;
}

}  // namespace morvanta::test

namespace morvanta::test {

// A quantized block-sparse product as the fast matrix computes it: codes
// unpadded in block order (runs of blockRows), blocks of a row in stored
// order, inputs of a block in order.
template <typename Pattern>
std::vector<float> quantizedBlockSparseModel(const void* codes, int elementBits, int inputExponent,
                                             const std::vector<float>& scales, const Pattern& p,
                                             const std::vector<float>& x) {
  std::vector<std::int16_t> q(x.size());
  for (std::size_t r = 0; r < x.size(); ++r) q[r] = quantizeInput(x[r], inputExponent);
  const float factor = std::ldexp(1.0f, -inputExponent);
  const std::size_t b = static_cast<std::size_t>(p.blockRows), c = static_cast<std::size_t>(p.blockColumns);
  std::vector<float> y(static_cast<std::size_t>(p.gridRows) * b);
  for (int i = 0; i < p.gridRows; ++i) {
    for (std::size_t k = 0; k < b; ++k) {
      std::int16_t sum = 0;
      for (int j = p.rowPointers[static_cast<std::size_t>(i)]; j < p.rowPointers[static_cast<std::size_t>(i) + 1]; ++j)
        for (std::size_t l = 0; l < c; ++l) {
          const std::size_t input = c * static_cast<std::size_t>(p.columnIndices[static_cast<std::size_t>(j)]) + l;
          sum = saturatingAdd(
              sum,
              q15Multiply(q[input], weightOfCode(codes, (static_cast<std::size_t>(j) * c + l) * b + k, elementBits)));
        }
      const std::size_t out = static_cast<std::size_t>(i) * b + k;
      y[out] = static_cast<float>(sum) * (scales[out] * factor);
    }
  }
  return y;
}

}  // namespace morvanta::test
