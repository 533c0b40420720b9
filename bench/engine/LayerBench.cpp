// Streaming layers: one GRU step on the packed portable back end, and the
// short-time Fourier analysis of one second of audio beside FFTW3f doing
// the same framing, window and magnitudes.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/modules/GruNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/modules/ParameterStore.h"
#include "engine/modules/StftNode.h"
#include "engine/tensor/cpu/HostFeatures.h"
#include "engine/tensor/cpu/PortableBackend.h"

namespace morvanta::bench {
// Times a recurrent layer step and a spectral analysis over one second of synthetic audio. The GRU
// benchmark fills its own weights, binds the node and calls process repeatedly on one fixed input.
// The two analysis benchmarks share the signal, FFT length and hop of a quarter length, and both
// publish a frames counter so that their workloads can be compared. Registration happens during
// static initialisation, where the peer declared here is added after a processor check, with the
// same sizes as the local GRU benchmark.
void registerEigenGruPeer(const std::vector<int>& sizes);
}

namespace {

using namespace morvanta;

// Must stay above the registrations: objects in one file initialise in order, and both gruSizes
// and eigenGruPeerRegistered read this vector before main starts.
const std::vector<int> kGruSizes = {64, 128, 256, 384};

// A fixed, bounded pattern so that the state stays in the cell's working range.
float weightAt(int r, int c, int salt) {
  // The remainder is 0 to 96, so results lie within ±0.06. For r = 1, c = 0, salt = 0: 131 % 97 =
  // 34, 34 - 48 = -14, giving -0.0175.
  return static_cast<float>(((r * 131 + c * 71 + salt * 17) % 97) - 48) / 800.0f;
}

void BM_GruStep(benchmark::State& state) {
  const int h = static_cast<int>(state.range(0));
  // The nodes below receive raw pointers obtained from store; it is declared before gru and is
  // therefore destroyed after it.
  PortableBackend backend(PortableBackend::Options{true});
  ParameterStore store(&backend);
  GruNode gru(&backend);
  for (int g = 0; g < 6; ++g) {
    DenseMatrix* m = store.createMatrix(h, h, false);
    for (int c = 0; c < h; ++c)
      for (int r = 0; r < h; ++r) m->set(r, c, weightAt(r, c, g));
    VectorTensor* b = store.createVector(h, false);
    // Salts 7 to 12 keep the biases distinct from the matrices, which use 0 to 5. Children
    // alternate matrix, vector for each of the six pairs.
    for (int r = 0; r < h; ++r) b->set(r, weightAt(r, 0, g + 7));
    gru.children.push_back(std::make_unique<MatrixParamNode>(m));
    gru.children.push_back(std::make_unique<VectorParamNode>(b));
  }
  if (!gru.bindChildren()) {
    state.SkipWithError("the GRU did not bind");
    return;
  }
  TensorList input, output;
  resizeTensorList(input, &backend, 1, h);
  for (int i = 0; i < h; ++i) input[0].set(i, std::sin(0.1f * static_cast<float>(i)));
  for (auto _ : state) {
    gru.process(output, input);
    benchmark::DoNotOptimize(output[0].readData());
    benchmark::ClobberMemory();
  }
}

// One second at 48 kHz, frames of the FFT length every quarter of it.
constexpr int kSampleRate = 48000;

// Two sines with a combined peak of at most 0.6, computed without randomness so that both analysis
// benchmarks see identical samples.
std::vector<float> oneSecond() {
  std::vector<float> samples(kSampleRate);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] =
        static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kSampleRate) +
                           0.1 * std::sin(0.37 * static_cast<double>(i)));
  return samples;
}

void BM_StftAnalyze(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PortableBackend backend;
  StftNode::Config config;
  config.fftLength = n;
  config.hop = n / 4;
  config.frameLength = n;
  config.framingOption = 0;
  config.framingMode = 0;
  StftNode stft(&backend, config);
  if (!stft.bindChildren()) {
    state.SkipWithError("the STFT did not bind");
    return;
  }
  const std::vector<float> samples = oneSecond();
  TensorList spectra;
  for (auto _ : state) {
    // Each iteration analyses the same second from the start, so nothing buffered by the previous
    // pass may remain.
    stft.reset();
    stftAnalyze(stft, spectra, samples.data(), kSampleRate, true);
    benchmark::DoNotOptimize(spectra[0].readData());
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = static_cast<double>(spectra.size());
}

void BM_StftAnalyze_PeerFftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int hop = n / 4;
  const int bins = n / 2 + 1;
  const std::vector<float> samples = oneSecond();
  std::vector<float> window(static_cast<std::size_t>(n));
  // Periodic Hann window: the divisor is n, not n - 1.
  for (int i = 0; i < n; ++i)
    window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
  // Counts only frames that fit wholly in the signal. For n = 512 the hop is 128 and (48000 - 512)
  // / 128 + 1 = 372; the last frame ends exactly at sample 48000.
  const int frames = (kSampleRate - n) / hop + 1;
  std::vector<float> magnitudes(static_cast<std::size_t>(frames) * static_cast<std::size_t>(bins));
  float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(bins));
  // FFTW_MEASURE overwrites both arrays while planning, so the plan is made before any data goes
  // into them.
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) {
      const float* frame = samples.data() + static_cast<std::size_t>(f) * static_cast<std::size_t>(hop);
      for (int j = 0; j < n; ++j) in[j] = frame[j] * window[static_cast<std::size_t>(j)];
      fftwf_execute(plan);
      float* row = magnitudes.data() + static_cast<std::size_t>(f) * static_cast<std::size_t>(bins);
      for (int k = 0; k < bins; ++k) row[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
    }
    benchmark::DoNotOptimize(magnitudes.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = frames;
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}

void gruSizes(benchmark::internal::Benchmark* b) {
  for (int h : kGruSizes) b->Arg(h);
}

BENCHMARK(BM_GruStep)->Apply(gruSizes);
BENCHMARK(BM_StftAnalyze)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StftAnalyze_PeerFftw)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The Eigen peer is built for AVX2/FMA; register it only where it can run.
const bool eigenGruPeerRegistered = [] {
  // Runs while the file's globals initialise; the returned true only gives the constant a value.
  if (hostSupportsAvx2Fma()) bench::registerEigenGruPeer(kGruSizes);
  return true;
}();

}  // namespace
