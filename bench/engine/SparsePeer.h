#pragma once

// The Eigen peer of the block-sparse benchmarks, compiled apart with the
// instruction set the generated code uses.

#include <benchmark/benchmark.h>

#include <vector>

namespace morvanta::bench {

struct SparseEntry {
  int row;
  int column;
  float value;
};

// Eigen::SparseMatrix<float, RowMajor> of size x size from `entries`, times
// an Eigen::VectorXf, in the benchmark loop.
void runEigenSparseProduct(benchmark::State& state, int size, const std::vector<SparseEntry>& entries);

}  // namespace morvanta::bench
