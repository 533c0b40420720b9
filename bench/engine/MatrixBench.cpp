// Matrix-vector products of the JIT weight matrices beside OpenBLAS's
// single-threaded sgemv on the same (for the integer formats, dequantised)
// single-precision matrix, from L2-sized to DRAM-sized matrices. The JIT
// matrices are built directly: on an FMA processor the back end would pick
// packed panels for dense weights.

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchJitBackend.h"
#include "engine/tensor/jit/JitDenseMatrix.h"
#include "engine/tensor/jit/PaddedWeightMatrix.h"

namespace {

using namespace morvanta;

// Times square matrix-vector products in four weight formats, each with an sgemv peer of the same
// size. Weights come from a fixed-seed generator, so separate benchmarks rebuild the same matrix.
// The float and half variants fill a matrix element by element, while the integer variants first
// turn the weights into codes and hand the peer the values those codes represent. runProduct and
// runSgemv hold the timed loops, and both count one item per matrix element.
constexpr float kCodeScale = 0.01f;

// Deterministic weights in [-1, 1), column by column (one line per input).
std::vector<float> weights(int n) {
  // Dropping the low 8 bits of s leaves 24, which a float holds exactly. The scaled value lies in
  // [0, 2), so after the subtraction 1 itself is never reached; s >> 8 equal to 2^23 gives 0.
  std::vector<float> w(static_cast<std::size_t>(n) * n);
  std::uint32_t s = 12345;
  for (float& v : w) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<float>(s >> 8) * 0x1p-23f - 1.0f;
  }
  return w;
}

// Codes of `bits` bits for the weights, and the weights they stand for.
std::vector<std::uint8_t> codesOf(const std::vector<float>& w, int bits, std::vector<float>& dequantised) {
  // Any width other than 16 takes the 8-bit branch. A weight of 0.5 becomes code 16384 (16383.5
  // rounded away from zero) or 64 (from 63.5), and both dequantise to 0.5 * 0.01 = 0.005. The
  // peer's matrix is thus about a hundredth of w.
  std::vector<std::uint8_t> codes(w.size() * static_cast<std::size_t>(bits / 8));
  dequantised.resize(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (bits == 16) {
      const auto c = static_cast<std::int16_t>(std::lround(w[i] * 32767.0f));
      // The buffer is made of bytes, so each 16-bit code is copied in the host's byte order.
      std::memcpy(codes.data() + 2 * i, &c, 2);
      dequantised[i] = c * kCodeScale * 0x1p-15f;
    } else {
      const auto c = static_cast<std::int8_t>(std::lround(w[i] * 127.0f));
      codes[i] = static_cast<std::uint8_t>(c);
      dequantised[i] = c * kCodeScale * 0x1p-7f;
    }
  }
  return codes;
}

void runProduct(benchmark::State& state, const WeightMatrix& w) {
  JitBackend& backend = bench::benchJitBackend();
  auto x = backend.createVector(w.columns(), false), y = backend.createVector(w.rows(), true);
  x->fillUniform(-1.0f, 1.0f);
  // Kept outside the loop so that code generation is not timed.
  w.multiply(*y, *x);  // the first call generates the routines
  for (auto _ : state) {
    w.multiply(*y, *x);
    benchmark::DoNotOptimize(y->readData());
    benchmark::ClobberMemory();
  }
  // iterations() is 64-bit and comes first, so the whole product is 64-bit; at n = 8192 one
  // iteration alone counts 67,108,864 items.
  state.SetItemsProcessed(state.iterations() * w.rows() * w.columns());
}

void runSgemv(benchmark::State& state, const std::vector<float>& a, int n) {
  // A library-wide setting, so it is made before the loop rather than relied on from another
  // benchmark.
  openblas_set_num_threads(1);
  std::vector<float> x(static_cast<std::size_t>(n), 0.5f), y(static_cast<std::size_t>(n), 0.0f);
  for (auto _ : state) {
    // With beta 0, y is overwritten, not accumulated. Column-major order with leading dimension n
    // matches the layout weights() produces.
    cblas_sgemv(CblasColMajor, CblasNoTrans, n, n, 1.0f, a.data(), n, x.data(), 1, 0.0f, y.data(), 1);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}

template <typename Matrix>
void fillDense(Matrix& m, const std::vector<float>& w, int n) {
  // Index c * n + r reads the same column-major layout that the sgemv peer uses.
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) m.set(r, c, w[static_cast<std::size_t>(c) * n + r]);
}

void BM_FloatMatVec(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FloatMatrix m(&bench::benchJitBackend(), n, n, false);
  fillDense(m, weights(n), n);
  runProduct(state, m);
}
void BM_FloatMatVec_PeerOpenblas(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  runSgemv(state, weights(n), n);
}

void BM_HalfMatVec(benchmark::State& state) {
  JitBackend& backend = bench::benchJitBackend();
  // Checked before the HalfMatrix is constructed.
  if (!backend.options().has(CpuCaps::kF16C)) {
    state.SkipWithError("half matrices need AVX and F16C");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  HalfMatrix m(&backend, n, n, false);
  fillDense(m, weights(n), n);
  runProduct(state, m);
}
void BM_HalfMatVec_PeerOpenblas(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  runSgemv(state, weights(n), n);
}

void runQuantized(benchmark::State& state, int bits) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> dequantised;
  const auto codes = codesOf(weights(n), bits, dequantised);
  // Passes n equal scales, the same kCodeScale that codesOf used for the dequantised copy;
  // changing one alone would make the peer multiply a different matrix. codes stays alive until
  // the product has run.
  PaddedWeightMatrix m(&bench::benchJitBackend(), n, n, {bits, 0},
                       std::vector<float>(static_cast<std::size_t>(n), kCodeScale), codes.data(), nullptr);
  runProduct(state, m);
}
void runQuantizedPeer(benchmark::State& state, int bits) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> dequantised;
  codesOf(weights(n), bits, dequantised);
  runSgemv(state, dequantised, n);
}

void BM_Q15MatVec(benchmark::State& state) { runQuantized(state, 16); }
void BM_Q15MatVec_PeerOpenblas(benchmark::State& state) { runQuantizedPeer(state, 16); }
void BM_Int8MatVec(benchmark::State& state) { runQuantized(state, 8); }
void BM_Int8MatVec_PeerOpenblas(benchmark::State& state) { runQuantizedPeer(state, 8); }

// Starts without an arrow because each use supplies it. In single precision the sizes span 256 KiB
// (256 x 256) to 256 MiB (8192 x 8192).
#define MATVEC_SIZES Arg(256)->Arg(1024)->Arg(4096)->Arg(8192)
BENCHMARK(BM_FloatMatVec)->MATVEC_SIZES;
BENCHMARK(BM_FloatMatVec_PeerOpenblas)->MATVEC_SIZES;
BENCHMARK(BM_HalfMatVec)->MATVEC_SIZES;
BENCHMARK(BM_HalfMatVec_PeerOpenblas)->MATVEC_SIZES;
BENCHMARK(BM_Q15MatVec)->MATVEC_SIZES;
BENCHMARK(BM_Q15MatVec_PeerOpenblas)->MATVEC_SIZES;
BENCHMARK(BM_Int8MatVec)->MATVEC_SIZES;
BENCHMARK(BM_Int8MatVec_PeerOpenblas)->MATVEC_SIZES;

}  // namespace
