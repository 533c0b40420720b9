// Eigen peers of the JIT element-wise benchmarks, on Eigen::ArrayXf. This
// file alone is compiled with -O3 -mavx2 -mfma so that Eigen uses the same
// instruction set as the generated code.

#include <benchmark/benchmark.h>

#include <Eigen/Core>

namespace {

// Times five element-wise kernels (sum, scaled add, tanh, sigmoid, softmax) written as Eigen array
// expressions. Each benchmark passes a lambda to runEigenBenchmark, which builds the operands
// once, runs the lambda per iteration and reports elements per second. The members initialise in
// declaration order, so x must stay ahead of y, which is built from x reversed.
struct EigenOperands {
  explicit EigenOperands(int n) : x(Eigen::ArrayXf::LinSpaced(n, -3.0f, 3.0f)), y(x.reverse()), out(n) {
    out.setZero();
  }
  Eigen::ArrayXf x, y, out;
};

template <typename Op>
void runEigenBenchmark(benchmark::State& state, Op op) {
  // Runs before the operands are built, so a processor lacking either feature reports an error
  // instead of reaching the timed loop.
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    state.SkipWithError("the Eigen peers are built for AVX2 and FMA");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  EigenOperands v(n);
  for (auto _ : state) {
    op(v);
    benchmark::DoNotOptimize(v.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_JitAdd_PeerEigen(benchmark::State& state) {
  runEigenBenchmark(state, [](EigenOperands& v) { v.out = v.x + v.y; });
}
void BM_JitScaleAdd_PeerEigen(benchmark::State& state) {
  // Accumulates over iterations, which is why the constructor zeroes out.
  runEigenBenchmark(state, [](EigenOperands& v) { v.out += 0.5f * v.x; });
}
void BM_JitTanh_PeerEigen(benchmark::State& state) {
  runEigenBenchmark(state, [](EigenOperands& v) { v.out = v.x.tanh(); });
}
void BM_JitSigmoid_PeerEigen(benchmark::State& state) {
  runEigenBenchmark(state, [](EigenOperands& v) { v.out = 1.0f / (1.0f + (-v.x).exp()); });
}
void BM_JitSoftmax_PeerEigen(benchmark::State& state) {
  runEigenBenchmark(state, [](EigenOperands& v) {
    // Subtracting the maximum makes the largest exponent 0, so exp stays at or below 1 and cannot
    // overflow.
    v.out = (v.x - v.x.maxCoeff()).exp();
    v.out /= v.out.sum();
  });
}

BENCHMARK(BM_JitAdd_PeerEigen)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_JitScaleAdd_PeerEigen)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_JitTanh_PeerEigen)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_JitSigmoid_PeerEigen)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_JitSoftmax_PeerEigen)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
