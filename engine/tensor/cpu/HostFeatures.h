#pragma once

namespace morvanta {

// Whether this processor runs the AVX2/FMA/F16C kernels of the portable back
// end (the GEMM micro-kernels, the wide FFT passes). Every run-time choice
// between those kernels and their SSE2 fallbacks asks this one function,
// which answers from the processor capability record (CpuCaps).
bool hostSupportsAvx2Fma();

}  // namespace morvanta
