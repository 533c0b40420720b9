// The generated-code back end: element-wise routines called through the JIT
// vector (each call includes its kernel-cache lookup), cache hits from
// several threads, and the cost of generating one routine.

#include <benchmark/benchmark.h>

#include <memory>

#include "BenchJitBackend.h"
#include "engine/tensor/jit/KernelGenerators.h"

namespace {

using namespace morvanta;

struct Operands {
  explicit Operands(int n) {
    JitBackend& backend = bench::benchJitBackend();
    backend.seedRandom(1);
    x = backend.createVector(n, false);
    y = backend.createVector(n, false);
    out = backend.createVector(n, true);
    x->fillUniform(-3.0f, 3.0f);
    y->fillUniform(-3.0f, 3.0f);
  }
  std::unique_ptr<VectorTensor> x, y, out;
};

template <typename Op>
void runVectorBenchmark(benchmark::State& state, Op op) {
  const int n = static_cast<int>(state.range(0));
  Operands v(n);
  op(v);  // the first call generates the routine
  for (auto _ : state) {
    op(v);
    benchmark::DoNotOptimize(v.out->readData());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_JitAdd(benchmark::State& state) {
  runVectorBenchmark(state, [](Operands& v) { v.x->combine(*v.out, *v.y); });
}
void BM_JitScaleAdd(benchmark::State& state) {
  runVectorBenchmark(state, [](Operands& v) { v.x->scaleAddTo(*v.out, 0.5f); });
}
void BM_JitTanh(benchmark::State& state) {
  runVectorBenchmark(state, [](Operands& v) { v.x->hyperbolicTangent(*v.out); });
}
void BM_JitSigmoid(benchmark::State& state) {
  runVectorBenchmark(state, [](Operands& v) { v.x->logisticSigmoid(*v.out); });
}
void BM_JitSoftmax(benchmark::State& state) {
  runVectorBenchmark(state, [](Operands& v) { v.x->softmax(*v.out); });
}

BENCHMARK(BM_JitAdd)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_JitScaleAdd)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_JitTanh)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_JitSigmoid)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_JitSoftmax)->Arg(64)->Arg(256)->Arg(1024);

// One lookup of an existing routine. Each thread asks for its own sizes, as
// layers of different widths on different threads do, so the figure shows
// the cost of the shared bucket locks rather than of one contended line.
void BM_KernelCacheHit(benchmark::State& state) {
  JitKernelCache& cache = bench::benchJitBackend().kernelCache();
  constexpr int kSizes = 16;
  const int first = 1 + 1000 * state.thread_index();
  for (int i = 0; i < kSizes; ++i) cache.addInto(first + i);
  int next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.addInto(first + next));
    next = (next + 1) % kSizes;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KernelCacheHit)->Threads(1)->Threads(4)->Threads(8);

// Generating one softmax routine (the largest element-wise kind) for n
// elements; each routine is released again so memory stays flat.
void BM_JitGenerate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  JitKernelCache& cache = bench::benchJitBackend().kernelCache();
  for (auto _ : state) {
    void* routine = generateSoftmaxKernel(cache, n, 0);
    benchmark::DoNotOptimize(routine);
    cache.runtime().release(routine);
  }
}
BENCHMARK(BM_JitGenerate)->RangeMultiplier(8)->Range(8, 4096)->Unit(benchmark::kMicrosecond);

}  // namespace
