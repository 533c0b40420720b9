// Compiled with -O3 -mavx2 -mfma, like the other Eigen peers.

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include "SparsePeer.h"

namespace morvanta::bench {

// Builds a compressed row-major matrix from the entries before timing starts, then times only its
// product with a fixed vector. Items are counted per entry passed in, not per matrix cell.
void runEigenSparseProduct(benchmark::State& state, int size, const std::vector<SparseEntry>& entries) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    state.SkipWithError("the Eigen peers are built for AVX2 and FMA");
    return;
  }
  std::vector<Eigen::Triplet<float>> triplets;
  triplets.reserve(entries.size());
  for (const SparseEntry& e : entries) triplets.emplace_back(e.row, e.column, e.value);
  Eigen::SparseMatrix<float, Eigen::RowMajor> a(size, size);
  // Entries that share a row and column are summed into one coefficient.
  a.setFromTriplets(triplets.begin(), triplets.end());
  const Eigen::VectorXf x = Eigen::VectorXf::LinSpaced(size, -1.0f, 1.0f);
  Eigen::VectorXf y(size);
  for (auto _ : state) {
    // noalias writes straight into y without a temporary, which is valid because y does not appear
    // on the right.
    y.noalias() = a * x;
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}

}  // namespace morvanta::bench
