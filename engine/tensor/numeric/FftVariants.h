#pragma once

namespace morvanta {

// The two builds of the FFT passes. complexFft and realFft check their
// arguments and run the host's variant; tests and benchmarks may call either
// directly (with arguments already checked).
struct FftVariant {
  void (*complexFft)(int n, int direction, float* data);
  void (*realFft)(int n, int direction, float* data);
  const char* name;
};

// SSE2: any x86-64 processor.
const FftVariant& sse2Fft();
// AVX2/FMA: only where hostSupportsAvx2Fma().
const FftVariant& avx2Fft();
// The variant this processor runs, chosen once.
const FftVariant& hostFft();

}  // namespace morvanta
