/*
 * Gates the AVX2 kernels on F16C too, which the function's name leaves out.
 */
#include "engine/tensor/cpu/HostFeatures.h"

#include "engine/tensor/jit/CpuCaps.h"

namespace morvanta {

bool hostSupportsAvx2Fma() {
  const CpuCaps& caps = hostCpuCaps();
  return caps.has(CpuCaps::kAVX2) && caps.has(CpuCaps::kFMA) && caps.has(CpuCaps::kF16C);
}

}  // namespace morvanta
