/*
 * Converts between float and 16-bit half values by integer arithmetic on their bit patterns, so no
 * half-precision instructions are needed. The scalar functions pick a case from the exponent field
 * and assemble the result. The array overloads apply them element by element.
 */
#include "engine/tensor/cpu/HalfFloat.h"

#include <cstring>

namespace morvanta {
namespace {

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  // Copying the bytes avoids the undefined behaviour of reading a float through an integer
  // pointer.
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float floatOf(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

std::uint16_t floatToHalf(float value) {
  const std::uint32_t x = bitsOf(value);
  const std::uint32_t exponent = x & 0x7f800000u;
  const std::uint32_t sign = (x >> 16) & 0x8000u;
  const std::uint32_t mantissa = x & 0x007fffffu;
  std::uint32_t half;
  // Adding 0x08000000 raises the exponent by 16, and its low five bits are then the half exponent:
  // for 1.0f, 127 + 16 = 143, and 143 mod 32 = 15, giving 0x3c00.
  if (exponent < 0x47800000u && exponent > 0x38000000u) {
    // Normal half: rebias the exponent and round on bit 12; a carry out of
    // the mantissa moves into the exponent (65520 becomes infinity).
    half = sign + (((x + 0x08000000u) >> 13) & 0xfc00u) + (((x & 0x7ff000u) + 0x1000u) >> 13);
  } else if (exponent < 0x33000000u) {
    half = sign;  // below half the smallest subnormal: signed zero
  } else if (exponent < 0x47800000u) {
    // For 2^-24 the exponent is 103, so the shift is 10, 0x800000 becomes 0x2000 and the result is
    // 1. A rounding carry out of the largest subnormal gives 0x400, the smallest normal half.
    const std::uint32_t shift = 113u - (exponent >> 23);
    half = sign + ((((mantissa | 0x800000u) >> shift) + 0x1000u) >> 13);
  } else if (exponent != 0x7f800000u || mantissa == 0) {
    half = sign | 0x7c00u;  // overflow or infinity
  } else {
    half = sign | (mantissa < 0x2000u ? 0x7c01u : (0x7c00u | (mantissa >> 13)));
  }
  return static_cast<std::uint16_t>(half);
}

void floatToHalf(std::uint16_t* dst, const float* src, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) dst[i] = floatToHalf(src[i]);
}

float halfToFloat(std::uint16_t value) {
  const std::uint32_t sign = static_cast<std::uint32_t>(value & 0x8000u) << 16;
  const std::uint32_t exponent = (value >> 10) & 0x1fu;
  std::uint32_t mantissa = value & 0x3ffu;
  if (exponent == 0x1fu) return floatOf(sign | 0x7f800000u | (mantissa << 13));
  if (exponent != 0) return floatOf(sign | ((exponent + 112u) << 23) | (mantissa << 13));
  // Zero must leave here, since the loop below would never find a set bit.
  if (mantissa == 0) return floatOf(sign);
  // Subnormal: normalise the mantissa.
  std::uint32_t e = 113;
  // Mantissa 1 needs ten shifts, which brings e to 103, the exponent of 2^-24.
  while ((mantissa & 0x400u) == 0) {
    mantissa <<= 1;
    --e;
  }
  return floatOf(sign | (e << 23) | ((mantissa & 0x3ffu) << 13));
}

void halfToFloat(float* dst, const std::uint16_t* src, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) dst[i] = halfToFloat(src[i]);
}

}  // namespace morvanta
