#include "engine/tensor/cpu/HostFeatures.h"

namespace morvanta {

bool hostSupportsAvx2Fma() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
  }();
  return supported;
}

}  // namespace morvanta
