// Plain C++ GEMM micro-kernels for processors without AVX2/FMA. The compiler
// vectorises the 16-row loops with the SSE2 baseline.

#include <cstdint>

#include "engine/tensor/cpu/Gemm.h"
#include "engine/tensor/cpu/HalfFloat.h"

namespace morvanta {
namespace {

// Height of one weight panel and the step between its columns, so it must equal
// PanelLayout::kPanelRows.
constexpr int kRows = 16;

// Computes one 16-row panel for Items vectors: each column's 16 weights are scaled by the item's
// input for that column and added to acc. Items is a template argument, which fixes the size of
// acc and the loop bounds.
template <int Items>
void portableKernel(float* const* outputs, const float* const* inputs, const void* weights, const GemmRun& run,
                    int rows, int flags) {
  float acc[Items][kRows];
  // Lanes from rows upward start at zero without reading outputs, which may hold only rows values.
  // With rows = 10, lanes 10 to 15 are neither loaded here nor stored at the end.
  for (int i = 0; i < Items; ++i)
    for (int r = 0; r < kRows; ++r) acc[i][r] = (flags & kGemmOverwrite) != 0 || r >= rows ? 0.0f : outputs[i][r];

  const bool half = (flags & kGemmHalfWeights) != 0;
  float converted[kRows];
  for (int block = 0; block < run.blocks; ++block) {
    // Both pointers view the same bytes; only the one matching the half flag is read.
    const auto* floatWeights = reinterpret_cast<const float*>(run.blockWeights(weights, block));
    const auto* halfWeights = reinterpret_cast<const std::uint16_t*>(run.blockWeights(weights, block));
    // Uses the nominal block length, because in PanelLayout only the last block can differ: with
    // blocks of 64, block 2 starts at input 128.
    const std::size_t first = static_cast<std::size_t>(block) * static_cast<std::size_t>(run.blockLength);
    const int length = run.length(block);
    for (int c = 0; c < length; ++c) {
      const float* w = floatWeights + static_cast<std::size_t>(c) * kRows;
      if (half) {
        // Widened once per column, then shared by all items.
        halfToFloat(converted, halfWeights + static_cast<std::size_t>(c) * kRows, kRows);
        w = converted;
      }
      for (int i = 0; i < Items; ++i) {
        const float x = inputs[i][first + static_cast<std::size_t>(c)];
        for (int r = 0; r < kRows; ++r) acc[i][r] += w[r] * x;
      }
    }
  }

  for (int i = 0; i < Items; ++i)
    for (int r = 0; r < rows; ++r) outputs[i][r] = acc[i][r];
}

// Turns the run-time item count into a template instance. Counts outside 1 to 6 return with the
// outputs untouched.
void portableGeneral(float* const* outputs, const float* const* inputs, const void* weights, int items,
                     const GemmRun& run, int rows, int flags) {
  switch (items) {
    case 1:
      return portableKernel<1>(outputs, inputs, weights, run, rows, flags);
    case 2:
      return portableKernel<2>(outputs, inputs, weights, run, rows, flags);
    case 3:
      return portableKernel<3>(outputs, inputs, weights, run, rows, flags);
    case 4:
      return portableKernel<4>(outputs, inputs, weights, run, rows, flags);
    case 5:
      return portableKernel<5>(outputs, inputs, weights, run, rows, flags);
    case 6:
      return portableKernel<6>(outputs, inputs, weights, run, rows, flags);
    default:
      return;
  }
}

// Ignores the unnamed int and runs six items, so both pointer tables need six entries.
void portableTile(float* const* outputs, const float* const* inputs, const void* weights, int, const GemmRun& run,
                  int rows, int flags) {
  portableKernel<6>(outputs, inputs, weights, run, rows, flags);
}

}  // namespace

const GemmKernels& portableGemmKernels() {
  static constexpr GemmKernels kernels{portableGeneral, portableTile, "portable"};
  return kernels;
}

}  // namespace morvanta
