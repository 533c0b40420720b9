#pragma once

// Generators of the element-wise, activation, softmax and conversion
// routines. The kernel cache calls them on a miss; each generates a routine
// for exactly `n` elements (n >= 1) into the cache's runtime for the cache's
// instruction sets, and returns its entry (never null).
//
// Geometry: with AVX a register holds 8 floats (32 bytes), else 4. Routines
// read and write whole aligned registers, so every pointer must be aligned to
// the register width and every buffer must have room up to the next whole
// register (the JIT vector's 64-byte-rounded storage has). Plain routines
// write the padding floats behind element n - 1; the softmax writes 0 there.

namespace morvanta {

class JitKernelCache;

// Variants of generateSmoothActivationKernel.
inline constexpr int kSigmoidVariant = 0;
inline constexpr int kTanhVariant = 1;

// dst[i] += src[i]; dst[i] = a[i] + b[i]; dst[i] *= src[i]; dst[i] = a[i] * b[i].
void* generateAddIntoKernel(JitKernelCache& cache, int n);
void* generateAddKernel(JitKernelCache& cache, int n);
void* generateMulIntoKernel(JitKernelCache& cache, int n);
void* generateMulKernel(JitKernelCache& cache, int n);
// dst[i] = src[i] * x; dst[i] += src[i] * x (fused when FMA is present).
void* generateScaleKernel(JitKernelCache& cache, int n);
void* generateScaleAddKernel(JitKernelCache& cache, int n);

// Mode 0: dst = softmax(src) with a multiply-only exponential and an
// approximate reciprocal. Mode 1 also takes `clip`: probabilities below clip
// times the largest become 0 (not renormalised), and the routine returns the
// sum of those kept.
void* generateSoftmaxKernel(JitKernelCache& cache, int n, int mode);

// dst[i] = max(0, src[i]).
void* generateReluKernel(JitKernelCache& cache, int n);
// dst[i] = max(x, 0) + slope * min(x, 0).
void* generateLeakyReluKernel(JitKernelCache& cache, int n);
// Logistic sigmoid (kSigmoidVariant) or hyperbolic tangent (kTanhVariant),
// within 1.5e-3 of the exact function for every finite input.
void* generateSmoothActivationKernel(JitKernelCache& cache, int n, int variant);

// n half-precision values to floats (needs AVX and F16C).
void* generateHalfLineKernel(JitKernelCache& cache, int n);
// dst[i] = saturate16(round(src[i] * scale)), rounding by the current MXCSR
// mode (the engine never changes it; to nearest, ties to even, by default).
void* generateQuantizeKernel(JitKernelCache& cache, int n);
// dst[i] = src[i] * scale[i], or dst[i] += src[i] * scale[i] with accumulate.
void* generateScaleOutputKernel(JitKernelCache& cache, int n, bool accumulate);

}  // namespace morvanta
