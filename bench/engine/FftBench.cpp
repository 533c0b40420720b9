// The in-place FFTs beside FFTW3f (planned with FFTW_MEASURE outside the
// timed loop, out of place). Sizes are the n of our functions: real samples
// for BM_RealFft, floats (n/2 complex points) for BM_ComplexFft. Each
// iteration first copies the same input into the buffer, for ours and FFTW
// alike, so the values never grow. All buffers are 64-byte aligned: on some
// processors a block copy between buffers of unlucky relative alignment
// costs more than the transform.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>

#include "engine/tensor/numeric/Fft.h"

namespace {

using namespace morvanta;

// n floats from fftwf_malloc (aligned), filled with a fixed signal.
struct Buffer {
  explicit Buffer(int n) : size(static_cast<std::size_t>(n)), data(static_cast<float*>(fftwf_malloc(size * 4))) {
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<float>((i * 37) % 101) / 101.0f - 0.5f;
  }
  ~Buffer() { fftwf_free(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  void copyTo(void* target) const { std::memcpy(target, data, size * sizeof(float)); }
  std::size_t size;
  float* data;
};

void BM_RealFft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Buffer input(n), data(n);
  for (auto _ : state) {
    input.copyTo(data.data);
    realFft(n, 1, data.data);
    benchmark::ClobberMemory();
  }
}

// Times one FFTW plan whose input buffer is `in`.
void timePlan(benchmark::State& state, fftwf_plan plan, const Buffer& input, void* in) {
  for (auto _ : state) {
    input.copyTo(in);
    fftwf_execute(plan);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
}

void BM_RealFft_PeerFftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Buffer input(n);
  float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  timePlan(state, fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE), input, in);
  fftwf_free(out);
  fftwf_free(in);
}

void BM_ComplexFft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Buffer input(n), data(n);
  for (auto _ : state) {
    input.copyTo(data.data);
    complexFft(n, -1, data.data);
    benchmark::ClobberMemory();
  }
}

void BM_ComplexFft_PeerFftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Buffer input(n);
  auto* in = fftwf_alloc_complex(static_cast<std::size_t>(n / 2));
  auto* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2));
  timePlan(state, fftwf_plan_dft_1d(n / 2, in, out, FFTW_FORWARD, FFTW_MEASURE), input, in);
  fftwf_free(out);
  fftwf_free(in);
}

BENCHMARK(BM_RealFft)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(BM_RealFft_PeerFftw)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(BM_ComplexFft)->RangeMultiplier(2)->Range(512, 8192);
BENCHMARK(BM_ComplexFft_PeerFftw)->RangeMultiplier(2)->Range(512, 8192);

}  // namespace
