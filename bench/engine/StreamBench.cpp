// The overlap-add filter and the cepstral kernel beside FFTW3f doing the same
// work (the same windowing, r2c and c2r transforms, spectrum products and
// overlap-add; the same complex exponentials), and the buffer pool's
// acquire and release. Each filter and kernel iteration is one second of
// 48 kHz audio: 200 frames of 240 samples.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/OverlapAddFilter.h"
#include "engine/voice/SpectralSynthKernel.h"

namespace {

using namespace morvanta;

// Compares two voice-synthesis stages with hand-written FFTW loops and times a buffer pool on its
// own. The filter benchmarks push 240-sample frames through window, transform, spectrum product
// and overlap-add, while the kernel benchmarks turn 64 cepstral values into a complex spectrum. In
// each pair both sides take the same FFT length and generate the same input signal or cepstrum.
// Filter state, whether history or accumulator, carries across frames and iterations.
constexpr int kHop = 240;
constexpr int kFramesPerSecond = 200;

// fft 1024 is two hops per window, fft 2048 four.
int framesPerWindowFor(int fft) { return fft == 1024 ? 2 : 4; }

// Repeats every 101 samples and stays within -0.5 to about 0.49. For n = 3: 111 % 101 = 10, and 10
// / 101 - 0.5 is about -0.40.
float signalAt(int n) { return static_cast<float>((n * 37) % 101) / 101.0f - 0.5f; }

void BM_OverlapAddFilter(benchmark::State& state) {
  const int fft = static_cast<int>(state.range(0));
  const int p = framesPerWindowFor(fft);
  auto hopPool = makeBufferPool(kHop);
  auto fftPool = makeBufferPool(fft);
  // The window length is kHop * p: 480 samples for FFT length 1024 and 960 for 2048.
  OverlapAddFilter filter(hopPool, fftPool, kHop * p, fft, kHop);
  BufferList out, spectra, frames;
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerSecond; ++f) {
      PooledBuffer frame = hopPool->acquire();
      for (int k = 0; k < kHop; ++k) (*frame)[static_cast<std::size_t>(k)] = signalAt(f * kHop + k);
      PooledBuffer spectrum = fftPool->acquire();
      std::fill(spectrum->begin(), spectrum->end(), 0.5f);
      frames.buffers.push_back(std::move(frame));
      spectra.buffers.push_back(std::move(spectrum));
      filter.process(out, spectra, frames);
      benchmark::DoNotOptimize(out.buffers.data());
    }
  }
}

void BM_OverlapAddFilter_PeerFftw(benchmark::State& state) {
  const int fft = static_cast<int>(state.range(0));
  const int n = kHop * framesPerWindowFor(fft);
  // Centres the window in the transform with equal zero padding on both sides: (1024 - 480) / 2 =
  // 272, or (2048 - 960) / 2 = 544.
  const int c = (fft - n) / 2;
  std::vector<float> window(static_cast<std::size_t>(n)), history(static_cast<std::size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) window[static_cast<std::size_t>(i)] = 0.5f - 0.5f * std::cos(6.2831855f * i / n);
  // fft + 2 floats hold fft / 2 + 1 interleaved complex bins, including the Nyquist bin.
  std::vector<float> accumulator(static_cast<std::size_t>(fft), 0.0f), output(kHop),
      spectrum(static_cast<std::size_t>(fft + 2), 0.5f);
  float* work = fftwf_alloc_real(static_cast<std::size_t>(fft));
  fftwf_complex* bins = fftwf_alloc_complex(static_cast<std::size_t>(fft / 2 + 1));
  // Planning with FFTW_MEASURE overwrites work and bins, so both plans are made before the loop
  // fills them.
  fftwf_plan forward = fftwf_plan_dft_r2c_1d(fft, work, bins, FFTW_MEASURE);
  fftwf_plan inverse = fftwf_plan_dft_c2r_1d(fft, bins, work, FFTW_MEASURE);
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerSecond; ++f) {
      // Drops the oldest hop and keeps the other n - 240 samples, leaving room at the end for the
      // new frame. The ranges overlap, hence memmove.
      std::memmove(history.data(), history.data() + kHop, static_cast<std::size_t>(n - kHop) * sizeof(float));
      for (int k = 0; k < kHop; ++k) history[static_cast<std::size_t>(n - kHop + k)] = signalAt(f * kHop + k);
      // The previous inverse transform wrote all of work, so the padding must be cleared again
      // before the windowed samples go in.
      std::fill(work, work + fft, 0.0f);
      for (int i = 0; i < n; ++i)
        work[c + i] = history[static_cast<std::size_t>(i)] * window[static_cast<std::size_t>(i)];
      fftwf_execute(forward);
      for (int k = 0; k <= fft / 2; ++k) {
        // Both parts are read before either is overwritten, because the complex product is stored
        // in place.
        const float re = bins[k][0], im = bins[k][1];
        const float xr = spectrum[static_cast<std::size_t>(2 * k)], xi = spectrum[static_cast<std::size_t>(2 * k + 1)];
        bins[k][0] = re * xr - im * xi;
        bins[k][1] = re * xi + im * xr;
      }
      fftwf_execute(inverse);
      // FFTW transforms are unnormalised: forward followed by inverse multiplies the signal by
      // fft.
      const float scale = 1.0f / static_cast<float>(fft);
      for (int j = 0; j < fft; ++j) accumulator[static_cast<std::size_t>(j)] += work[j] * scale;
      // The order matters: the first hop is output before the shift overwrites it, and the tail is
      // cleared afterwards. Without the clearing, the last 240 values would remain as duplicates
      // and be added to the next frame.
      std::copy_n(accumulator.begin(), kHop, output.begin());
      std::memmove(accumulator.data(), accumulator.data() + kHop, static_cast<std::size_t>(fft - kHop) * sizeof(float));
      std::fill(accumulator.end() - kHop, accumulator.end(), 0.0f);
      benchmark::DoNotOptimize(output.data());
    }
  }
  fftwf_destroy_plan(inverse);
  fftwf_destroy_plan(forward);
  fftwf_free(bins);
  fftwf_free(work);
}

// A 64-value cepstrum per frame.
std::vector<float> benchCepstrum() {
  std::vector<float> x(64);
  for (int i = 0; i < 64; ++i) x[static_cast<std::size_t>(i)] = 0.01f * std::sin(0.3f * i);
  return x;
}

void BM_CepstralKernel(benchmark::State& state) {
  const int fft = static_cast<int>(state.range(0));
  PortableBackend backend;
  auto pool = makeBufferPool(fft);
  DirectCepstralSynthKernel kernel(pool, fft);
  const std::vector<float> x = benchCepstrum();
  TensorList features;
  features.tensors.push_back(backend.createVector(64, false));
  writeValues(features[0], x.data(), 64);
  BufferList out;
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerSecond; ++f) {
      kernel.process(out, features);
      benchmark::DoNotOptimize(out.buffers.data());
    }
  }
}

void BM_CepstralKernel_PeerFftw(benchmark::State& state) {
  const int fft = static_cast<int>(state.range(0));
  const std::vector<float> x = benchCepstrum();
  float* work = fftwf_alloc_real(static_cast<std::size_t>(fft));
  fftwf_complex* bins = fftwf_alloc_complex(static_cast<std::size_t>(fft / 2 + 1));
  fftwf_plan forward = fftwf_plan_dft_r2c_1d(fft, work, bins, FFTW_MEASURE);
  std::vector<float> spectrum(static_cast<std::size_t>(fft));
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerSecond; ++f) {
      std::fill(work, work + fft, 0.0f);
      // Indices 0 to 32 go to the front of the buffer and 63 down to 33 to its end, as negative
      // positions, so each of the 64 values is used once. The weight falls with distance from
      // zero: x[1] and x[63] are both scaled by 10 / 2 = 5.
      for (int i = 0; i <= 32; ++i) work[i] = 10.0f * x[static_cast<std::size_t>(i)] / static_cast<float>(i + 1);
      for (int k = 1; k < 32; ++k)
        work[fft - k] = 10.0f * x[static_cast<std::size_t>(64 - k)] / static_cast<float>(k + 1);
      fftwf_execute(forward);
      // The first and Nyquist bins of a real signal are purely real, so they share the first pair
      // and the whole spectrum fits in fft floats.
      spectrum[0] = std::exp(bins[0][0]);
      spectrum[1] = std::exp(bins[fft / 2][0]);
      for (int k = 1; k < fft / 2; ++k) {
        // Complex exponential of a + ib: magnitude exp(a), angle b.
        const float r = std::exp(bins[k][0]);
        spectrum[static_cast<std::size_t>(2 * k)] = r * std::cos(bins[k][1]);
        spectrum[static_cast<std::size_t>(2 * k + 1)] = r * std::sin(bins[k][1]);
      }
      benchmark::DoNotOptimize(spectrum.data());
    }
  }
  fftwf_destroy_plan(forward);
  fftwf_free(bins);
  fftwf_free(work);
}

// Each iteration releases its buffer before the next acquire, so the loop holds at most one at a
// time.
void BM_BufferPoolCycle(benchmark::State& state) {
  auto pool = makeBufferPool(kHop);
  for (auto _ : state) {
    PooledBuffer b = pool->acquire();
    benchmark::DoNotOptimize(b.get());
    b.release();
  }
}

}  // namespace

// The arguments must suit framesPerWindowFor, which treats every length other than 1024 as four
// hops, a window of 960 samples.
BENCHMARK(BM_OverlapAddFilter)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlapAddFilter_PeerFftw)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CepstralKernel)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CepstralKernel_PeerFftw)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferPoolCycle);
