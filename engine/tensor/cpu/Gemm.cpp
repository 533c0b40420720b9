/*
 * Drives the packed matrix product and the time convolution, and packs weights into the order the
 * driver reads. runGemm works out the output count, then walks the panel groups and passes tiles
 * of up to six items to runPanels, which calls a micro-kernel once per 16-row panel. packPanels
 * and runGemm must agree on the order of groups, blocks, taps, panels and inputs, which both take
 * from PanelLayout.
 */
#include "engine/tensor/cpu/Gemm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/cpu/HostFeatures.h"
#include "engine/tensor/cpu/PanelLayout.h"

namespace morvanta {

const GemmKernels& hostGemmKernels() {
  static const GemmKernels& chosen = hostSupportsAvx2Fma() ? fmaGemmKernels() : portableGemmKernels();
  return chosen;
}

int convOutputLength(int inputLength, int taps, int stride, int dilation) {
  ENGINE_CHECK(inputLength >= 0 && taps >= 0, "convolution lengths must not be negative");
  ENGINE_CHECK(stride >= 1 && dilation >= 1, "convolution stride and dilation must be at least 1");
  if (taps == 0) return 0;
  // Distance in frames from the first tap to the last, in 64 bits because the product can exceed
  // an int. With 10 inputs, 3 taps, stride 2 and dilation 2 the span is 4 and the numerator 7,
  // giving 3 outputs; the last starts at frame 4 and reads up to frame 8.
  const std::int64_t span = static_cast<std::int64_t>(dilation) * (taps - 1);
  const std::int64_t numerator = static_cast<std::int64_t>(inputLength) + stride - span - 1;
  return numerator <= 0 ? 0 : static_cast<int>(numerator / stride);
}

namespace {

// Must stay equal to the item count of the `tile` kernel, which ignores its item argument and
// always computes six.
constexpr int kTile = 6;

// What one GEMM's calls share.
struct GemmPlan {
  // Held by reference, so the plan must not outlive the descriptor.
  const GemmDescriptor& g;
  PanelLayout layout;
  // Bytes of one panel row, 16 weights: 64 for float, 32 for half precision.
  std::size_t rowBytes;
  int halfFlag;
  int outputs;  // output items

  // The calls of items [item, item + 6) over the panels of one group, all
  // reading the inputs `in` (already offset to the run's first column).
  // `weights` is the run's first block for panel 0; within each block the
  // panels follow each other, one panel row per input of the block.
  void runPanels(int group, int item, const float* const* in, const unsigned char* weights, GemmRun run,
                 int flags) const {
    const int items = std::min(kTile, outputs - item);
    // The last tile may be short: 14 outputs run as 6, 6 and 2, and the 2 need the general kernel.
    const GemmMicroKernel kernel = items == kTile ? g.kernels.tile : g.kernels.general;
    const int groupPanels = layout.groupPanels(group);
    // `run` is this call's own copy and its lastOffset changes per panel, so panel 0's value is
    // kept as the base.
    const std::ptrdiff_t lastBlock = run.lastOffset;
    const auto row = static_cast<std::ptrdiff_t>(rowBytes);
    float* out[kTile];
    for (int q = 0; q < groupPanels; ++q) {
      const int firstRow = (group * PanelLayout::kPanelsPerGroup + q) * PanelLayout::kPanelRows;
      // The bottom panel may be partial: with 40 outputs the third panel starts at row 32 and has
      // 8 rows, and the kernel leaves memory beyond them alone.
      const int rows = std::min(PanelLayout::kPanelRows, g.outputLength - firstRow);
      for (int i = 0; i < items; ++i) out[i] = g.outputRows[item + i] + firstRow;
      // Panel q starts q panels into its block, and a panel is blockLength rows long in the full
      // blocks but lastLength in the last. The kernel adds lastOffset to an address already moved
      // by `first`, so `first` is taken off again. With 64-byte rows, lengths 100 and 30 and q =
      // 1, `first` is 6400 and lastOffset changes by 1920 - 6400 = -4480.
      const std::ptrdiff_t first = row * q * run.blockLength;
      run.lastOffset = lastBlock + row * q * run.lastLength - first;
      kernel(out, in, weights + first, items, run, rows, flags);
    }
  }
};

}  // namespace

void runGemm(const GemmDescriptor& g) {
  ENGINE_CHECK(g.itemCount >= 0 && g.inputLength >= 0 && g.outputLength >= 0 && g.taps >= 0,
               "GEMM counts and sizes must not be negative");
  const int n = convOutputLength(g.itemCount, g.taps, g.stride, g.dilation);
  // Comes before the table check, so a GEMM with no work may have null tables.
  if (n == 0 || g.outputLength == 0 || g.inputLength == 0) return;
  ENGINE_CHECK(g.outputRows != nullptr && g.inputRows != nullptr && g.weights != nullptr, "GEMM needs its tables");

  const GemmPlan plan{g, PanelLayout(g.outputLength, g.inputLength, g.taps),
                      static_cast<std::size_t>(PanelLayout::kPanelRows) * (g.halfWeights ? 2 : 4),
                      g.halfWeights ? kGemmHalfWeights : 0, n};
  const PanelLayout& layout = plan.layout;
  const auto* weights = static_cast<const unsigned char*>(g.weights);
  const int firstFlags = plan.halfFlag | (g.overwrite ? kGemmOverwrite : 0);
  const float* in[kTile];

  if (g.taps == 1) {
    // Matrix products (and one-tap convolutions, which only skip frames):
    // one call per item tile and panel runs over every column block.
    for (int group = 0; group < layout.groupCount; ++group) {
      GemmRun run;
      run.blocks = layout.blockCount;
      run.blockLength = layout.blockLength(0);
      run.lastLength = layout.lastBlockLength;
      run.weightStride =
          static_cast<std::ptrdiff_t>(plan.rowBytes) * layout.groupPanels(group) * PanelLayout::kColumnBlock;
      // All blocks before the last are full, so the last one also starts at a multiple of the
      // stride.
      run.lastOffset = run.weightStride * (run.blocks - 1);  // for panel 0
      const unsigned char* groupWeights = weights + plan.rowBytes * layout.panelOffset(group, 0, 0, 0);
      // Each output row range gets exactly one kernel call here, so every call can take the
      // caller's overwrite flag.
      for (int item = 0; item < n; item += kTile) {
        for (int i = 0; i < std::min(kTile, n - item); ++i)
          in[i] = g.inputRows[static_cast<std::size_t>(item + i) * static_cast<std::size_t>(g.stride)];
        plan.runPanels(group, item, in, groupWeights, run, firstFlags);
      }
    }
    return;
  }

  // Convolutions: a call per column block and tap, each tap reading its own
  // input frames.
  const std::size_t stride = static_cast<std::size_t>(g.stride);
  const std::size_t dilation = static_cast<std::size_t>(g.dilation);
  // Blocks and taps are visited in packed order, and all items use one tap's weights before the
  // next tap's are touched.
  for (int group = 0; group < layout.groupCount; ++group) {
    for (int block = 0; block < layout.blockCount; ++block) {
      GemmRun run;
      run.blockLength = run.lastLength = layout.blockLength(block);  // one block, lastOffset 0
      const std::size_t column = static_cast<std::size_t>(block) * PanelLayout::kColumnBlock;
      for (int tap = 0; tap < g.taps; ++tap) {
        // Only the first call on a row range may overwrite; later blocks and taps add to it. The
        // group is not tested because each group writes rows of its own.
        const int flags = block == 0 && tap == 0 ? firstFlags : plan.halfFlag;
        const unsigned char* tapWeights = weights + plan.rowBytes * layout.panelOffset(group, block, tap, 0);
        for (int item = 0; item < n; item += kTile) {
          // Output 3 with stride 2 reads frame 3 * 2 + 1 * 4 = 10 for tap 1 at dilation 4.
          // convOutputLength keeps the highest such index below itemCount.
          for (int i = 0; i < std::min(kTile, n - item); ++i)
            in[i] =
                g.inputRows[static_cast<std::size_t>(item + i) * stride + static_cast<std::size_t>(tap) * dilation] +
                column;
          plan.runPanels(group, item, in, tapWeights, run, flags);
        }
      }
    }
  }
}

void packPanels(void* dst, const void* src, int panelRows, int taps, int columnBlock, int panelsPerGroup, int inputs,
                int panels, int outputs, int elementSize, int flags) {
  ENGINE_CHECK(elementSize == 2 || elementSize == 4, "panel elements are 2 or 4 bytes");
  const PanelLayout layout(outputs, inputs, taps, panelRows, columnBlock, panelsPerGroup);
  ENGINE_CHECK(panels == layout.panels, "panel count does not match the output count");
  const std::size_t element = static_cast<std::size_t>(elementSize);
  // One source line holds a single input's weights for all outputs, so a panel takes a slice out
  // of each line.
  const std::size_t line = static_cast<std::size_t>(outputs) * element;
  // Only ever moves forward, so the nesting of the loops below is the storage order. dst must hold
  // panels * panelRows * inputs * taps elements.
  auto* out = static_cast<unsigned char*>(dst);
  for (int group = 0; group < layout.groupCount; ++group) {
    const int groupPanels = layout.groupPanels(group);
    for (int block = 0; block < layout.blockCount; ++block) {
      const int length = layout.blockLength(block);
      for (int tap = 0; tap < taps; ++tap) {
        const auto* tapSource =
            (flags & kPackTapTable) != 0
                ? static_cast<const unsigned char*>(static_cast<const void* const*>(src)[tap])
                : static_cast<const unsigned char*>(src) + static_cast<std::size_t>(tap) * inputs * line;
        for (int q = 0; q < groupPanels; ++q) {
          const int firstRow = (group * panelsPerGroup + q) * panelRows;
          const int valid = std::min(panelRows, outputs - firstRow);
          for (int c = 0; c < length; ++c) {
            const std::size_t input = static_cast<std::size_t>(block) * columnBlock + static_cast<std::size_t>(c);
            std::memcpy(out, tapSource + input * line + static_cast<std::size_t>(firstRow) * element,
                        static_cast<std::size_t>(valid) * element);
            // The kernels load whole weight rows even for a partial panel, so the padding has to
            // be there.
            std::memset(out + static_cast<std::size_t>(valid) * element, 0,
                        static_cast<std::size_t>(panelRows - valid) * element);
            out += static_cast<std::size_t>(panelRows) * element;
          }
        }
      }
    }
  }
}

}  // namespace morvanta
