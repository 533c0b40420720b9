// Built with -mf16c; called only after a check of the processor.

#include "HardwareHalf.h"

#include <immintrin.h>

namespace morvanta::test {

std::uint16_t hardwareFloatToHalf(float value) {
  return static_cast<std::uint16_t>(_cvtss_sh(value, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

}  // namespace morvanta::test
