// The excitation sources, the zero-phase decimator and the harmonic
// synthesiser. Items are samples of 48 kHz output; the counter rtf is the
// real-time factor (seconds of audio per second of computation). The soxr
// peer converts the same 192 kHz input to 48 kHz with SOXR_HQ.

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <memory>
#include <vector>

#include "HarmonicSynthBench.h"
#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/HarmonicSource.h"
#include "engine/voice/LfGlottalSource.h"
#include "engine/voice/LfPulse.h"
#include "engine/voice/LfShapeTable.h"
#include "engine/voice/ZeroPhaseDecimator.h"

namespace {

using namespace morvanta;

constexpr int kRate = 48000;
constexpr int kFramesPerIteration = 20;  // 0.1 s at hop 240

// samplesPerIteration must be what one pass of the timed loop stands for, since both figures are
// scaled by the iteration count. With 4800 samples a pass is 0.1 s of audio, so a pass that takes
// 1 ms gives an rtf of 100.
void countOutput(benchmark::State& state, double samplesPerIteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samplesPerIteration));
  state.counters["rtf"] =
      benchmark::Counter(samplesPerIteration / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// The frames start out identical; a caller may overwrite single fields afterwards, as the glide
// case does with shape.
ExcitationFrameList steadyFrames(float f0, float shape) {
  ExcitationFrameList list;
  list.frames.assign(kFramesPerIteration, ExcitationFrame{f0, shape, 1});
  return list;
}

void BM_HarmonicSource(benchmark::State& state) {
  const int hop = static_cast<int>(state.range(0));
  // The last argument is the hop in seconds: 240 / 48000 = 0.005.
  HarmonicSource source(nullptr, makeBufferPool(hop), 0, hop, 1.0f, static_cast<float>(hop) / kRate);
  const ExcitationFrameList frames = steadyFrames(120.0f, 0.6f);
  BufferList out;
  for (auto _ : state) {
    source.render(out, frames, nullptr);
    benchmark::DoNotOptimize(out.buffers.data());
  }
  countOutput(state, static_cast<double>(kFramesPerIteration) * hop);
}
BENCHMARK(BM_HarmonicSource)->Arg(240);

enum class Shape { kSteady, kGlide, kAltered };

// Common body of the three glottal benchmarks. The frames either stay constant, get new shape
// values before each render, or stay constant while a callback edits the pulses, so the gaps
// between the three timings show what those extras cost.
void runGlottal(benchmark::State& state, Shape shape) {
  const int hop = static_cast<int>(state.range(0));
  // The source is handed a raw pointer, so params is declared first and is destroyed after it.
  const auto params = builtinGlottalParams(nullptr);
  LfGlottalSource source(nullptr, params.get(), makeBufferPool(hop), hop, kRate, 1.0f);
  if (shape == Shape::kAltered) {
    // Appends one edited copy per incoming pulse. te grows by 1 % but stops at the midpoint
    // between te and 2 tp, so a te below 2 tp stays below it. With tp = 0.4, te = 0.55 becomes
    // 0.5555, while te = 0.798 is held at 0.799 instead of passing 0.8.
    source.setPulseCallback([](std::vector<GlottalPulseParams>& sounded, const GlottalPulseParams* p, int n, bool) {
      for (int i = 0; i < n; ++i) {
        sounded.push_back(p[i]);
        sounded.back().te = std::fmin(p[i].te * 1.01f, 0.5f * (p[i].te + 2.0f * p[i].tp));
      }
    });
  }
  ExcitationFrameList frames = steadyFrames(140.0f, 0.7f);
  BufferList out;
  int round = 0;
  for (auto _ : state) {
    // The shape value climbs by 0.05 per frame from 0.2 to 3.15 and then jumps back, a cycle of 60
    // frames or three iterations. Round 1 starts at 0.2 + 0.05 * 20 = 1.2. The rewrite is inside
    // the timed loop, but it is only 20 stores.
    if (shape == Shape::kGlide) {
      for (std::size_t i = 0; i < frames.frames.size(); ++i)
        frames.frames[i].shape = 0.2f + 0.05f * static_cast<float>((round * kFramesPerIteration + i) % 60);
      ++round;
    }
    releaseBuffers(out);
    source.render(out, frames, nullptr);
    benchmark::DoNotOptimize(out.buffers.data());
  }
  countOutput(state, static_cast<double>(kFramesPerIteration) * hop);
}

void BM_LfGlottalSource(benchmark::State& state) { runGlottal(state, Shape::kSteady); }
void BM_LfGlottalSourceGlide(benchmark::State& state) { runGlottal(state, Shape::kGlide); }
void BM_LfGlottalSourceAltered(benchmark::State& state) { runGlottal(state, Shape::kAltered); }
BENCHMARK(BM_LfGlottalSource)->Arg(240);
BENCHMARK(BM_LfGlottalSourceGlide)->Arg(240);
BENCHMARK(BM_LfGlottalSourceAltered)->Arg(240);

// One hop of output per iteration: 4 hop samples at 192 kHz in.
std::vector<float> decimatorInput(int hop) {
  // At 192 kHz the two sines lie near 397 Hz and 58 kHz. The second is above the 24 kHz limit of
  // the 48 kHz output, so the low-pass has something to remove.
  std::vector<float> x(4 * static_cast<std::size_t>(hop));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.013 * i) + 0.3 * std::sin(1.9 * i));
  return x;
}

void BM_ZeroPhaseDecimator(benchmark::State& state) {
  const int hop = static_cast<int>(state.range(0));
  const std::vector<float> x = decimatorInput(hop);
  ZeroPhaseDecimator decimator(4 * hop);
  std::vector<float> filtered, out;
  // Capacity is set aside here so that vector growth stays out of the timing.
  filtered.reserve(16 * x.size());
  out.reserve(4 * x.size());
  for (auto _ : state) {
    decimator.filterBlock(filtered, x.data(), static_cast<int>(x.size()), false);
    // Only whole groups of four are consumed, one output sample from each. The remainder, at most
    // three samples, stays at the front of filtered, which keeps the decimation phase across
    // blocks: 962 samples give 240 outputs and leave 2.
    const std::size_t keep = filtered.size() - filtered.size() % 4;
    out.clear();
    for (std::size_t i = 0; i < keep; i += 4) out.push_back(filtered[i]);
    filtered.erase(filtered.begin(), filtered.begin() + static_cast<std::ptrdiff_t>(keep));
    benchmark::DoNotOptimize(out.data());
  }
  countOutput(state, hop);
}
BENCHMARK(BM_ZeroPhaseDecimator)->Arg(240);

void BM_ZeroPhaseDecimator_PeerLibsoxr(benchmark::State& state) {
  const int hop = static_cast<int>(state.range(0));
  const std::vector<float> x = decimatorInput(hop);
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_t soxr = soxr_create(4.0 * kRate, kRate, 1, &error, &io, &quality, nullptr);
  if (error != nullptr) {
    state.SkipWithError(error);
    return;
  }
  // Twice the nominal 240 output samples, so a call that delivers more than one hop still has
  // room.
  std::vector<float> out(2 * static_cast<std::size_t>(hop));
  for (auto _ : state) {
    std::size_t used = 0, made = 0;
    soxr_process(soxr, x.data(), x.size(), &used, out.data(), out.size(), &made);
    benchmark::DoNotOptimize(out.data());
  }
  soxr_delete(soxr);
  countOutput(state, hop);
}
BENCHMARK(BM_ZeroPhaseDecimator_PeerLibsoxr)->Arg(240);

void BM_HarmonicSynth(benchmark::State& state) {
  bench::HarmonicSynthCase setup(static_cast<int>(state.range(0)));
  HarmonicSynth& synth = setup.synth();
  BufferList out;
  for (auto _ : state) {
    synth.synthesizeHarmonics(out, setup.frames());
    benchmark::DoNotOptimize(out.buffers.data());
  }
  countOutput(state, static_cast<double>(bench::HarmonicSynthCase::kFrames) * bench::HarmonicSynthCase::kHop);
}
BENCHMARK(BM_HarmonicSynth)->Arg(16)->Arg(64);

void BM_HarmonicSynth_PeerEigen(benchmark::State& state) {
  bench::HarmonicSynthCase setup(static_cast<int>(state.range(0)));
  // eigenHarmonicSum writes 2 hop floats without checking the size, so the vector must have its
  // full length here. Throughput is still counted as one hop per frame, as in BM_HarmonicSynth.
  std::vector<float> accumulator(2 * bench::HarmonicSynthCase::kHop);
  for (auto _ : state) {
    for (int f = 0; f < bench::HarmonicSynthCase::kFrames; ++f) bench::eigenHarmonicSum(setup, f, accumulator);
    benchmark::DoNotOptimize(accumulator.data());
  }
  countOutput(state, static_cast<double>(bench::HarmonicSynthCase::kFrames) * bench::HarmonicSynthCase::kHop);
}
BENCHMARK(BM_HarmonicSynth_PeerEigen)->Arg(16)->Arg(64);

void BM_SolveLfShape(benchmark::State& state) {
  const ShapeTableView table = builtinLfShapeView();
  int row = 0;
  for (auto _ : state) {
    // Rows are five floats wide and the first three go to the solver. Cycling through rows 120 to
    // 255 averages the cost over many inputs instead of timing one; the table must therefore have
    // at least 256 rows.
    const float* r = table.rows + 5 * (120 + row);
    benchmark::DoNotOptimize(solveLfShape(r[0], r[1], r[2]));
    row = (row + 1) % 136;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolveLfShape);

}  // namespace
