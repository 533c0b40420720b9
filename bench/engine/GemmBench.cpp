// The packed GEMM, matrix-vector product and time convolution beside
// single-threaded OpenBLAS (and Eigen, see EigenPeerBench.cpp).

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <memory>
#include <vector>

#include "GemmBenchShapes.h"
#include "engine/tensor/cpu/HostFeatures.h"
#include "engine/tensor/cpu/PackedPanelMatrix.h"
#include "engine/tensor/cpu/PackedWeightTensor.h"
#include "engine/tensor/cpu/PortableBackend.h"

namespace {

using namespace morvanta;

// A packed matrix with a batch of input and output vectors.
struct PackedBatch {
  PackedBatch(int rows, int columns, int batch) : backend(PortableBackend::Options{true}) {
    matrix = backend.createMatrix(rows, columns, false, false);
    // A fixed seed gives the same weights and inputs on every run, so timings of different runs
    // are comparable.
    backend.seedRandom(1);
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r) matrix->set(r, c, backend.random().uniform() - 0.5f);
    for (int i = 0; i < batch; ++i) {
      inputs.push_back(backend.createVector(columns, false));
      inputs.back()->fillUniform(-1.0f, 1.0f);
      outputs.push_back(backend.createVector(rows, true));
      // The tables hold plain pointers in the form applyBatch takes. They stay valid while the
      // owning vectors grow, because only the unique_ptrs move, not the tensors they own.
      inputTable.push_back(inputs.back().get());
      outputTable.push_back(outputs.back().get());
    }
  }
  // Declared first, so it is built before the matrix and vectors it creates and destroyed after
  // them.
  PortableBackend backend;
  std::unique_ptr<DenseMatrix> matrix;
  std::vector<std::unique_ptr<VectorTensor>> inputs, outputs;
  std::vector<const VectorTensor*> inputTable;
  std::vector<VectorTensor*> outputTable;
};

// Takes the operations of one iteration and multiplies by the iteration count itself, because
// kIsRate only divides by the elapsed time. A 256 x 256 matrix with a batch of 6 is 786432
// operations; at 10 us per iteration that reads as about 78.6 G/s.
void setFlops(benchmark::State& state, double flopsPerIteration) {
  state.counters["flops"] =
      benchmark::Counter(flopsPerIteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PackedGemm(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  const int batch = static_cast<int>(state.range(2));
  PackedBatch work(n, k, batch);
  for (auto _ : state) {
    // kOverwrite replaces the outputs instead of adding to them, the counterpart of beta = 0 in
    // the OpenBLAS call.
    work.matrix->applyBatch(work.outputTable.data(), work.inputTable.data(), batch, WeightMatrix::kOverwrite);
    benchmark::ClobberMemory();
  }
  // Each weight costs one multiplication and one addition per batch item, hence the factor 2.
  // Leading with 2.0 also makes the whole product a double.
  setFlops(state, 2.0 * n * k * batch);
}

void BM_PackedGemm_PeerOpenblas(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  const int batch = static_cast<int>(state.range(2));
  // Keeps OpenBLAS on one thread, so the figures compare one core with one core.
  openblas_set_num_threads(1);
  // The cast comes before the multiplication so that the sizes are computed in size_t, not int.
  // With these constants each output is k * 0.125, which is 32 for k = 256.
  std::vector<float> w(static_cast<std::size_t>(n) * k, 0.25f), x(static_cast<std::size_t>(k) * batch, 0.5f),
      y(static_cast<std::size_t>(n) * batch);
  for (auto _ : state) {
    // Column-major: Y (n x batch) = W (n x k) * X (k x batch), one column per item.
    cblas_sgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n, batch, k, 1.0f, w.data(), n, x.data(), k, 0.0f, y.data(),
                n);
    benchmark::ClobberMemory();
  }
  setFlops(state, 2.0 * n * k * batch);
}

void BM_PackedGemv(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  // A batch of one, so the matrix and its random contents are set up just as for the GEMM case.
  PackedBatch work(n, k, 1);
  for (auto _ : state) {
    work.matrix->multiply(*work.outputs[0], *work.inputs[0]);
    benchmark::ClobberMemory();
  }
  setFlops(state, 2.0 * n * k);
}

void BM_PackedGemv_PeerOpenblas(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  openblas_set_num_threads(1);
  std::vector<float> w(static_cast<std::size_t>(n) * k, 0.25f), x(static_cast<std::size_t>(k), 0.5f),
      y(static_cast<std::size_t>(n));
  for (auto _ : state) {
    // The matrix is column-major with leading dimension n, and both vectors are contiguous
    // (increment 1).
    cblas_sgemv(CblasColMajor, CblasNoTrans, n, k, 1.0f, w.data(), n, x.data(), 1, 0.0f, y.data(), 1);
    benchmark::ClobberMemory();
  }
  setFlops(state, 2.0 * n * k);
}

// Output frames `frames` from frames + taps - 1 input frames, stride and
// dilation 1, `channels` channels in and out.
void BM_PackedConv(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
  const int frames = static_cast<int>(state.range(2));
  PortableBackend backend(PortableBackend::Options{true});
  std::vector<float> weights(static_cast<std::size_t>(taps) * channels * channels, 0.01f);
  auto tensor = backend.createPackedWeights(weights.data(), taps, channels, channels);
  std::vector<std::unique_ptr<VectorTensor>> inputs, outputs;
  std::vector<const VectorTensor*> inputTable;
  std::vector<VectorTensor*> outputTable;
  // Three taps and 16 output frames need 18 inputs. The same count must be passed to process
  // below.
  for (int i = 0; i < frames + taps - 1; ++i) {
    inputs.push_back(backend.createVector(channels, false));
    inputs.back()->fillUniform(-1.0f, 1.0f);
    inputTable.push_back(inputs.back().get());
  }
  for (int i = 0; i < frames; ++i) {
    outputs.push_back(backend.createVector(channels, true));
    outputTable.push_back(outputs.back().get());
  }
  for (auto _ : state) {
    tensor->process(outputTable.data(), inputTable.data(), frames + taps - 1, 1, 1, WeightTensor::kOverwrite);
    benchmark::ClobberMemory();
  }
  // Every output frame applies all taps * channels * channels weights: 3 taps, 256 channels and 16
  // frames make 6291456 operations.
  setFlops(state, 2.0 * taps * channels * channels * frames);
}

// The usual BLAS route: copy the windows into columns (im2col), then one
// sgemm of (channels x taps*channels) by (taps*channels x frames).
void BM_PackedConv_PeerOpenblas(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
  const int frames = static_cast<int>(state.range(2));
  openblas_set_num_threads(1);
  // Floats in one window, which is both the height of a column and the width of the weight matrix.
  const std::size_t window = static_cast<std::size_t>(taps) * channels;
  std::vector<float> w(static_cast<std::size_t>(channels) * window, 0.01f);
  std::vector<float> signal(static_cast<std::size_t>(frames + taps - 1) * channels, 0.5f);
  std::vector<float> columns(window * frames), y(static_cast<std::size_t>(channels) * frames);
  for (auto _ : state) {
    // Window o starts at frame o and overlaps the next by taps - 1 frames. With 3 taps and 256
    // channels each holds 768 floats, 512 of them shared; for 16 frames the last ends at 3840 +
    // 768 = 4608, exactly the end of signal. The copying is timed, as it is part of this route,
    // but adds nothing to the operation count.
    for (int o = 0; o < frames; ++o)
      std::copy(signal.begin() + static_cast<std::ptrdiff_t>(o) * channels,
                signal.begin() + static_cast<std::ptrdiff_t>(o) * channels + static_cast<std::ptrdiff_t>(window),
                columns.begin() + static_cast<std::ptrdiff_t>(o * window));
    cblas_sgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, channels, frames, static_cast<int>(window), 1.0f, w.data(),
                channels, columns.data(), static_cast<int>(window), 0.0f, y.data(), channels);
    benchmark::ClobberMemory();
  }
  setFlops(state, 2.0 * taps * channels * channels * frames);
}

// Each pair shares one shape function, so both sides run the same sizes. The argument order set
// there must match the state.range indices read above.
BENCHMARK(BM_PackedGemm)->Apply(bench::gemmShapes);
BENCHMARK(BM_PackedGemm_PeerOpenblas)->Apply(bench::gemmShapes);
BENCHMARK(BM_PackedGemv)->Args({256, 256})->Args({1024, 1024});
BENCHMARK(BM_PackedGemv_PeerOpenblas)->Args({256, 256})->Args({1024, 1024});
BENCHMARK(BM_PackedConv)->Apply(bench::convShapes);
BENCHMARK(BM_PackedConv_PeerOpenblas)->Apply(bench::convShapes);

// The Eigen peer is built for AVX2/FMA; register it only where it can run.
const bool eigenPeersRegistered = [] {
  // The lambda runs while statics are initialised, before main, so the peer is registered by the
  // time benchmarks are run. The bool only gives it an initialiser to run in.
  if (hostSupportsAvx2Fma()) bench::registerEigenGemmPeer();
  return true;
}();

}  // namespace
