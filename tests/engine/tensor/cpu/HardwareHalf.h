#pragma once

#include <cstdint>

namespace morvanta::test {

// The F16C conversion (vcvtps2ph, round to nearest even); call only where
// the processor has F16C.
std::uint16_t hardwareFloatToHalf(float value);

}  // namespace morvanta::test
