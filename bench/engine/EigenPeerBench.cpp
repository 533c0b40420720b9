// Eigen's matrix product as a GEMM peer. This file is compiled with -O3
// -mavx2 -mfma so Eigen uses its AVX2/FMA kernels; it is linked last and
// registered only on processors with those features.

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include "GemmBenchShapes.h"

namespace morvanta::bench {
namespace {

void BM_PackedGemm_PeerEigen(benchmark::State& state) {
  const auto n = static_cast<Eigen::Index>(state.range(0)), k = static_cast<Eigen::Index>(state.range(1));
  const auto batch = static_cast<Eigen::Index>(state.range(2));
  Eigen::setNbThreads(1);
  const Eigen::MatrixXf w = Eigen::MatrixXf::Constant(n, k, 0.25f);
  const Eigen::MatrixXf x = Eigen::MatrixXf::Constant(k, batch, 0.5f);
  Eigen::MatrixXf y(n, batch);
  for (auto _ : state) {
    y.noalias() = w * x;
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.counters["flops"] = benchmark::Counter(
      2.0 * static_cast<double>(n * k * batch) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

void registerEigenGemmPeer() {
  benchmark::RegisterBenchmark("BM_PackedGemm_PeerEigen", BM_PackedGemm_PeerEigen)->Apply(gemmShapes);
}

}  // namespace morvanta::bench
