#pragma once

// Generators of the matrix-vector routines
// ----------------------------------------
// Weights are stored input-major: weight row r holds, for input r, the
// weights of all outputs, padded so that every row starts on a register
// boundary. A routine keeps every output of its tile in registers for the
// whole product, so each weight is read once, in storage order.
//
// Element types (the `type` argument and the matrix tables' modes):
//   0  float weights,         float input and output
//   1  half weights,          float input and output (needs AVX and F16C)
//   2  16-bit Q15 codes,      16-bit input and output
//   3  8-bit codes (x 256),   16-bit input and output (needs SSE4.1)
// The integer types multiply with the Q15 rounding multiply (pmulhrsw,
// (a x b + 0x4000) >> 15) and add with 16-bit signed saturation, in input
// order. An input of -32768 is taken as -32767, so no product overflows:
// the product of the two most negative values is 32767, where pmulhrsw
// alone would give -32768.
//
// One direct routine covers at most kMaxTileRegisters registers of outputs
// (N outputs) and JitKernelCache::kRowsPerTile inputs (K); a larger product
// gets a driver routine that calls direct routines tile by tile: the first
// input tile with the caller's accumulate flag, every later one adding.
// The driver loops over tiles once there are more than a few, so its code
// stays small for any size. A product of kStreamingWeights weights or more
// (too large for the caches) streams instead: groups of 8 input rows swept
// over all outputs, partial sums through the output, so the weights are
// read as 8 long contiguous streams that the prefetchers follow; every
// output still adds its inputs in order with the same instructions, so the
// two forms give identical results.

#include <cstdint>

namespace morvanta {

class JitKernelCache;

enum class MatrixElement : int { kFloat = 0, kHalf = 1, kQ15 = 2, kInt8 = 3 };

// Accumulator registers per direct tile.
inline constexpr int kMaxTileRegisters = 14;
// Weights from which a product streams instead of calling tiles.
inline constexpr std::int64_t kStreamingWeights = 64 * 1024;

// Outputs per register and the widest direct tile (N) of `type` for the
// cache's instruction sets.
int matrixLanes(const JitKernelCache& cache, int type);
int matrixTileWidth(const JitKernelCache& cache, int type);

// The routine for n outputs and m inputs (both at least 1), overwriting
// (accumulate false) or adding to the outputs. A direct routine when n <= N
// and m <= K, else a driver. Called under the cache's generator lock (the
// driver takes its direct routines from the cache's table of `type`).
void* generateMatrixKernel(JitKernelCache& cache, int n, int m, bool accumulate, int type);

// The streaming form for any n and m (generateMatrixKernel picks it for
// large products).
void* generateStreamingMatrixKernel(JitKernelCache& cache, int n, int m, bool accumulate, int type);

// The direct routines (n <= N, m <= K).
void* generateFloatMatrixKernel(JitKernelCache& cache, int n, int m, bool accumulate);
void* generateHalfMatrixKernel(JitKernelCache& cache, int n, int m, bool accumulate);
void* generateIntMatrixKernel(JitKernelCache& cache, int mode, int n, int m, bool accumulate);

// A block-sparse product of gridRows block rows of blockRows outputs, whose
// stored blocks hold blockColumns runs of paddedBlockRows weights; row
// pointers give each block row's stored blocks (gridRows + 1 entries, from
// 0 to the block count, not decreasing). The routine is called as
// (blocks, input, output, column indices) and writes (or, with accumulate,
// adds to) every output of the gridRows x blockRows; types 2 and 3 keep
// 16-bit sums as above. Small grids get their row pattern compiled in;
// larger ones read a copy of the row pointers that the cache keeps, so the
// code stays small for any size. The caller keeps the arguments valid and
// checked (see validBlockSparsePattern).
void* generateBlockSparseKernel(JitKernelCache& cache, int gridRows, int paddedBlockRows, int blockRows,
                                int blockColumns, const std::int32_t* rowPointers, bool accumulate, int type);

}  // namespace morvanta
