#pragma once

// Blocked GEMM and time convolution
// ---------------------------------
// One driver serves the packed matrices and the packed convolution weights:
// output item o (0 <= o < convOutputLength(items, taps, stride, dilation))
// receives, for every output row r,
//     sum over taps t and inputs k of  W(t, r, k) * input[o * stride + t * dilation][k]
// With one tap, stride 1 and dilation 1 this is outputs[i] = W * inputs[i]
// for a batch of vectors, which is how a layer applies a matrix to a block
// of frames.
//
// Weights are stored in the panel order of PanelLayout. The driver walks
// groups of panels and hands items to a micro-kernel six at a time; each
// call computes up to 6 items by one 16-row panel, reading the row addresses
// from small tables. With one tap a call runs over all column blocks, so the
// sums stay in registers; with more taps a call runs over one column block
// of one tap, blocks and taps in the packed order. The first column block of
// the first tap writes with the caller's overwrite flag, every later one
// accumulates.
//
// Two kernel pairs exist: AVX2/FMA kernels (their own source file, built
// with -mavx2 -mfma -mf16c) and plain C++ kernels for any x86-64 processor.
// hostGemmKernels() picks once between them; tests and benchmarks may pass
// either pair explicitly. The kernels never read or write a row past the
// output length, so output vectors need no padding.

#include <cstddef>

namespace morvanta {

// Flags of one micro-kernel call.
inline constexpr int kGemmOverwrite = 1;    // start from 0 instead of the current outputs
inline constexpr int kGemmHalfWeights = 4;  // weights are binary16, not float

// The inputs one micro-kernel call runs over: `blocks` column blocks, all
// of `blockLength` inputs but the last, of `lastLength`. Block k < blocks - 1
// has its weights (one panel row of 16 values per input) k * weightStride
// bytes after the call's weights, the last block lastOffset bytes after
// them; block k's inputs start k * blockLength floats into each input row.
struct GemmRun {
  int blocks = 1;
  int blockLength = 0;
  std::ptrdiff_t weightStride = 0;
  int lastLength = 0;
  std::ptrdiff_t lastOffset = 0;

  // The weights of block k, from the call's weights.
  const unsigned char* blockWeights(const void* weights, int k) const {
    return static_cast<const unsigned char*>(weights) + (k == blocks - 1 ? lastOffset : k * weightStride);
  }
  int length(int k) const { return k == blocks - 1 ? lastLength : blockLength; }
};

// For each item i < items and each row r < rows (rows <= 16):
//   outputs[i][r]  = (or +=)  sum over the run's inputs c of weights[c][r] * inputs[i][c]
using GemmMicroKernel = void (*)(float* const* outputs, const float* const* inputs, const void* weights, int items,
                                 const GemmRun& run, int rows, int flags);

struct GemmKernels {
  GemmMicroKernel general;  // any item count from 1 to 6
  GemmMicroKernel tile;     // exactly 6 items: the hot path
  const char* name;
};

// Plain C++ kernels: any x86-64 processor.
const GemmKernels& portableGemmKernels();
// AVX2/FMA/F16C kernels: call only when hostSupportsAvx2Fma().
const GemmKernels& fmaGemmKernels();
// The pair this processor runs best, chosen once.
const GemmKernels& hostGemmKernels();

struct GemmDescriptor {
  GemmKernels kernels = hostGemmKernels();
  float* const* outputRows = nullptr;       // one row of outputLength floats per output item
  const void* weights = nullptr;            // packed panels, 32-byte aligned
  const float* const* inputRows = nullptr;  // one row of inputLength floats per input item
  int itemCount = 0;                        // input items
  int inputLength = 0;                      // K
  int outputLength = 0;                     // N; panels = ceil(N / 16)
  int taps = 1;
  int stride = 1;
  int dilation = 1;
  bool overwrite = true;
  bool halfWeights = false;
};

// max(0, (inputLength + stride - dilation * (taps - 1) - 1) / stride), the
// division truncating; 0 when taps is 0.
int convOutputLength(int inputLength, int taps, int stride, int dilation);

// Runs one GEMM. Negative counts or sizes end the process.
void runGemm(const GemmDescriptor& gemm);

// Lays out weights in panel order (PanelLayout with these block sizes).
// Source: per tap, `inputs` lines of `outputs` values of elementSize (2 or 4)
// bytes each; the taps follow each other in src, or, with flags bit 1
// (kPackTapTable), src is a table of one pointer per tap. Rows past
// `outputs` are zero-filled. `panels` must be ceil(outputs / panelRows).
inline constexpr int kPackTapTable = 2;
void packPanels(void* dst, const void* src, int panelRows, int taps, int columnBlock, int panelsPerGroup, int inputs,
                int panels, int outputs, int elementSize, int flags);

}  // namespace morvanta
