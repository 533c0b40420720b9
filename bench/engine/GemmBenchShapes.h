#pragma once

#include <benchmark/benchmark.h>

namespace morvanta::bench {

// N, K in {256, 512, 1152}; batch in {6, 16, 64}.
inline void gemmShapes(benchmark::internal::Benchmark* b) {
  for (const int n : {256, 512, 1152})
    for (const int k : {256, 512, 1152})
      for (const int batch : {6, 16, 64}) b->Args({n, k, batch});
}

// taps 3 to 5, 256 channels, 16 to 64 output frames.
inline void convShapes(benchmark::internal::Benchmark* b) {
  for (const int taps : {3, 4, 5})
    for (const int frames : {16, 32, 64}) b->Args({taps, 256, frames});
}

// Registers BM_PackedGemm_PeerEigen (built with -O3 -mavx2 -mfma); call
// only where the processor has AVX2 and FMA.
void registerEigenGemmPeer();

}  // namespace morvanta::bench
