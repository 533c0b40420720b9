// Rate conversion from 44.1 to 48 kHz, mono, in calls of 64 samples (the
// non-realtime chain) and 534 (an import's 512-sample blocks at 48 kHz).
// Items are input samples. Each of our converters is measured beside the
// library it stands on, called directly.

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "runtime/LagrangeRateConverter.h"
#include "runtime/SamplerateRateConverter.h"
#include "runtime/SoxrRateConverter.h"

namespace {

using namespace morvanta;

constexpr double kSource = 44100.0;
constexpr double kDestination = 48000.0;
constexpr int kQuality = 1;
constexpr int kLargestCall = 534;

// Made once in main(): the high-quality converters print their latency when
// they are made, and stdout carries only the benchmark report.
std::unique_ptr<RateConverter> samplerateConverter;
std::unique_ptr<RateConverter> soxrConverter;

std::vector<double> testSignal(int count) {
  std::vector<double> signal(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    signal[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.05 * i) + 0.1 * std::sin(0.71 * i);
  return signal;
}

std::vector<float> toFloat(const std::vector<double>& signal) { return {signal.begin(), signal.end()}; }

void runOurs(benchmark::State& state, RateConverter& converter) {
  const int n = static_cast<int>(state.range(0));
  const auto signal = testSignal(n);
  for (auto _ : state) {
    std::copy(signal.begin(), signal.end(), converter.input.begin());
    const int produced = converter.process(n);
    benchmark::DoNotOptimize(converter.output()[produced > 0 ? produced - 1 : 0]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void runLibsamplerate(benchmark::State& state, int converterType) {
  const int n = static_cast<int>(state.range(0));
  const auto in = toFloat(testSignal(n));
  std::vector<float> out(static_cast<std::size_t>(n) * 2 + 16);
  int error = 0;
  SRC_STATE* src = src_new(converterType, 1, &error);
  SRC_DATA data{};
  data.src_ratio = kDestination / kSource;
  for (auto _ : state) {
    data.data_in = in.data();
    data.input_frames = n;
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    src_process(src, &data);
    benchmark::DoNotOptimize(out[0]);
  }
  src_delete(src);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SamplerateConverter(benchmark::State& state) { runOurs(state, *samplerateConverter); }

void BM_SamplerateConverter_PeerLibsamplerate(benchmark::State& state) {
  runLibsamplerate(state, SamplerateRateConverter::converterTypeFor(kQuality));
}

void BM_SoxrConverter(benchmark::State& state) { runOurs(state, *soxrConverter); }

void BM_SoxrConverter_PeerLibsoxr(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto in = testSignal(n);
  // libsoxr releases thousands of samples at once now and then.
  std::vector<double> out(65536);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
  quality.passband_end = SoxrRateConverter::passbandEndFor(kQuality);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_t soxr = soxr_create(kSource, kDestination, 1, nullptr, &io, &quality, &runtime);
  for (auto _ : state) {
    std::size_t done = 0, produced = 0;
    soxr_process(soxr, in.data(), static_cast<std::size_t>(n), &done, out.data(), out.size(), &produced);
    benchmark::DoNotOptimize(out[0]);
  }
  soxr_delete(soxr);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_LagrangeRateConverter(benchmark::State& state) {
  LagrangeRateConverter converter(kSource, kDestination);
  runOurs(state, converter);
}

void BM_LagrangeRateConverter_PeerLibsamplerate(benchmark::State& state) { runLibsamplerate(state, SRC_LINEAR); }

}  // namespace

BENCHMARK(BM_SamplerateConverter)->Arg(64)->Arg(534);
BENCHMARK(BM_SamplerateConverter_PeerLibsamplerate)->Arg(64)->Arg(534);
BENCHMARK(BM_SoxrConverter)->Arg(64)->Arg(534);
BENCHMARK(BM_SoxrConverter_PeerLibsoxr)->Arg(64)->Arg(534);
BENCHMARK(BM_LagrangeRateConverter)->Arg(64)->Arg(534);
BENCHMARK(BM_LagrangeRateConverter_PeerLibsamplerate)->Arg(64)->Arg(534);

int main(int argc, char** argv) {
  // The "latency in = N" lines go to stderr here.
  std::fflush(stdout);
  const int savedStdout = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  samplerateConverter = SamplerateRateConverter::create(kLargestCall, kQuality, kSource, kDestination);
  soxrConverter = SoxrRateConverter::create(kLargestCall, kQuality, kSource, kDestination);
  std::fflush(stdout);
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
