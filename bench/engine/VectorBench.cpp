// Element-wise vector work of the portable back end beside OpenBLAS.

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <vector>

#include "engine/tensor/cpu/PortableBackend.h"

namespace {

using namespace morvanta;

// Times a scaled vector add with factor 0.5 on the portable back end, with a saxpy peer for the
// same lengths. Vectors are allocated and filled before the loop, and items count elements.
void BM_ScaleAdd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PortableBackend backend;
  auto x = backend.createVector(n, false);
  auto y = backend.createVector(n, true);
  x->fillUniform(-1.0f, 1.0f);
  for (auto _ : state) {
    x->scaleAddTo(*y, 0.5f);
    benchmark::DoNotOptimize(y->readData());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ScaleAdd_PeerOpenBLAS(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Keeps the library from splitting the longer vectors across threads.
  openblas_set_num_threads(1);
  std::vector<float> x(static_cast<std::size_t>(n), 0.25f), y(static_cast<std::size_t>(n), 0.0f);
  for (auto _ : state) {
    // y accumulates: every iteration adds 0.5 * 0.25 = 0.125 to each element.
    cblas_saxpy(n, 0.5f, x.data(), 1, y.data(), 1);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_ScaleAdd)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_ScaleAdd_PeerOpenBLAS)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace
