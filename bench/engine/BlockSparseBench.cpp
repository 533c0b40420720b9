// Block-sparse products of a 1024 x 1024 matrix on the JIT back end (the
// class its factory picks) beside Eigen's row-major sparse matrix with the
// same non-zeros, and the cost of generating one block-sparse routine.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchJitBackend.h"
#include "SparsePeer.h"
#include "engine/tensor/jit/JitBlockSparseMatrix.h"
#include "engine/tensor/jit/MatrixKernelGenerators.h"
#include "support/SparsePatterns.h"

namespace {

using namespace morvanta;

// The grid is kSize divided by the block size, so block sizes must divide 1024, as 1, 4, 8 and 16
// do.
constexpr int kSize = 1024;

// The JIT and the Eigen benchmark both build their matrix here with the same arguments, so equal
// ranges can be compared. Blocks of 8 x 1 give a grid of 128 x 1024.
test::SparseCase benchCase(const benchmark::State& state) {
  const int blockRows = static_cast<int>(state.range(0)), blockColumns = static_cast<int>(state.range(1));
  return test::randomSparseCase(kSize / blockRows, kSize / blockColumns, blockRows, blockColumns,
                                static_cast<int>(state.range(2)), 7);
}

void BM_BlockSparseMatVec(benchmark::State& state) {
  JitBackend& backend = bench::benchJitBackend();
  const auto c = benchCase(state);
  auto w = backend.createBlockSparseMatrix(c.pattern, c.blocks.data());
  auto x = backend.createVector(kSize, false), y = backend.createVector(kSize, true);
  x->fillUniform(-1.0f, 1.0f);
  // One product before the loop keeps any work done only on a first call out of the timing.
  w->multiply(*y, *x);
  for (auto _ : state) {
    w->multiply(*y, *x);
    // Together with ClobberMemory this makes the result count as used, so the compiler cannot drop
    // the product.
    benchmark::DoNotOptimize(y->readData());
    benchmark::ClobberMemory();
  }
  // Items are stored weights, so the reported rate is weights per second, not products.
  state.SetItemsProcessed(state.iterations() * w->storedWeightCount());
}

void BM_BlockSparseMatVec_PeerEigen(benchmark::State& state) {
  const auto c = benchCase(state);
  std::vector<bench::SparseEntry> entries;
  const std::size_t b = static_cast<std::size_t>(c.pattern.blockRows),
                    k = static_cast<std::size_t>(c.pattern.blockColumns);
  // Spreads each stored block into single entries. Blocks lie one after another, each column by
  // column, so the value is at (j * k + l) * b + r. With 4 x 4 blocks, j = 2, l = 1 and r = 3 that
  // is index 39; in block row 1 and block column 5 it lands at row 7, column 21.
  for (int i = 0; i < c.pattern.gridRows; ++i)
    for (int j = c.pattern.rowPointers[static_cast<std::size_t>(i)];
         j < c.pattern.rowPointers[static_cast<std::size_t>(i) + 1]; ++j)
      for (std::size_t l = 0; l < k; ++l)
        for (std::size_t r = 0; r < b; ++r)
          entries.push_back({static_cast<int>(i * b + r),
                             static_cast<int>(c.pattern.columnIndices[static_cast<std::size_t>(j)] * k + l),
                             c.blocks[(static_cast<std::size_t>(j) * k + l) * b + r]});
  bench::runEigenSparseProduct(state, kSize, entries);
}

// Times only the generation of a routine; no product is computed.
void BM_BlockSparseGenerate(benchmark::State& state) {
  // `blocks` stored 8 x 1 blocks, eight per block row.
  const int blocks = static_cast<int>(state.range(0));
  // The block count must be a multiple of 8: 64 blocks make 8 block rows, 32768 make 4096.
  const int gridRows = blocks / 8;
  const auto c = test::randomSparseCase(gridRows, 8, 8, 1, 100, 3);
  // A separate backend with the shared one's options, so the routines are not generated through
  // the object the product benchmarks use.
  JitBackend backend(bench::benchJitBackend().options());
  JitKernelCache& cache = backend.kernelCache();
  // Taken before the loop, so code already counted by then is left out of the figure.
  const auto startBytes = cache.generatedCodeBytes();
  const int padded = paddedBlockRowsFor(8, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        generateBlockSparseKernel(cache, gridRows, padded, 8, 1, c.pattern.rowPointers.data(), false, 0));
  }
  // Growth over the whole loop divided by the iterations: the average code size per generated
  // routine.
  state.counters["code_bytes"] =
      static_cast<double>(cache.generatedCodeBytes() - startBytes) / static_cast<double>(state.iterations());
}

// ArgsProduct runs every combination, here 3 x 1 x 3 = 9 cases; the 4 x 4 blocks add 3 more.
BENCHMARK(BM_BlockSparseMatVec)->ArgsProduct({{1, 8, 16}, {1}, {5, 10, 50}});
BENCHMARK(BM_BlockSparseMatVec)->ArgsProduct({{4}, {4}, {5, 10, 50}});
// The peer's argument lists must stay equal to the two above, or cases lose their counterpart.
BENCHMARK(BM_BlockSparseMatVec_PeerEigen)->ArgsProduct({{1, 8, 16}, {1}, {5, 10, 50}});
BENCHMARK(BM_BlockSparseMatVec_PeerEigen)->ArgsProduct({{4}, {4}, {5, 10, 50}});
BENCHMARK(BM_BlockSparseGenerate)->Arg(64)->Arg(512)->Arg(4096)->Arg(32768)->Unit(benchmark::kMicrosecond);

}  // namespace
