#pragma once

// The JIT back end the benchmarks run on: the host's best tier, or the one
// ENGINE_CPU_TIER names (sse4, avx or avx2).

#include <cstdio>
#include <cstdlib>

#include "engine/tensor/jit/JitBackend.h"

namespace morvanta::bench {

inline JitBackend& benchJitBackend() {
  static JitBackend backend = [] {
    const CpuTierSelection selection = selectCpuTier(hostCpuCaps(), std::getenv("ENGINE_CPU_TIER"));
    if (!selection.message.empty()) std::fprintf(stderr, "ENGINE_CPU_TIER: %s\n", selection.message.c_str());
    std::fprintf(stderr, "JIT tier %s\n", selection.tierLabel.c_str());
    return JitBackend(selection.caps);
  }();
  return backend;
}

}  // namespace morvanta::bench
