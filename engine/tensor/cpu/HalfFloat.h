#pragma once

#include <cstddef>
#include <cstdint>

namespace morvanta {

// IEEE 754 binary16 conversions for half-precision weight storage.
//
// floatToHalf rounds to nearest with ties away from zero (not to even: the
// rounding adds half a unit and truncates), so it differs from the F16C
// instruction only on exact ties. Values from 65520 up become infinity;
// NaNs keep their sign and the top ten payload bits, a payload that would
// vanish becoming 0x7c01 so the result stays a NaN.
std::uint16_t floatToHalf(float value);
void floatToHalf(std::uint16_t* dst, const float* src, std::size_t count);

// Exact: every half value is a float.
float halfToFloat(std::uint16_t value);
void halfToFloat(float* dst, const std::uint16_t* src, std::size_t count);

}  // namespace morvanta
