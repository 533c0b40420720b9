// The time-varying filters: the pole-zero node (two warm-up frames) at 4, 8
// and 16 sections with its real-time factor, and the FIR crossfade block,
// the 240/128 routine beside the general one. Each iteration is one second
// of 48 kHz audio: 200 frames of 240 samples.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/FirCrossfade.h"
#include "engine/voice/PoleZeroFilterNode.h"

namespace {

using namespace morvanta;

// runFir's fast path passes no hop to firCrossfadeBlock240, so this value has to stay 240.
// Together with the frame count it makes 48000 samples per iteration, which setRealTimeFactor
// relies on.
constexpr int kHop = 240;
constexpr int kFramesPerSecond = 200;

// One copy of fixed values per input frame.
class FixedLayer : public LayerNode {
 public:
  FixedLayer(ComputeBackend* context, std::vector<float> values) : LayerNode(context), values_(std::move(values)) {}
  // Only the number of input tensors and the end-of-stream flag matter; the input values are not
  // read. This keeps the cost of producing coefficients small next to the filter being timed.
  void process(TensorList& output, TensorList& input) override {
    resizeTensorList(output, context(), static_cast<int>(input.size()), static_cast<int>(values_.size()));
    for (auto& t : output.tensors) writeValues(*t, values_.data(), static_cast<int>(values_.size()));
    output.endOfStream = input.endOfStream;
  }

 private:
  std::vector<float> values_;
};

// Valid only for a benchmark whose iteration renders exactly one second; an iteration of 5 ms then
// reads as 200.
void setRealTimeFactor(benchmark::State& state) {
  // One second of audio per iteration: iterations per second is the factor.
  state.counters["realtime_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PoleZeroFilter(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  PortableBackend backend;
  PoleZeroFilterNode node(&backend, 1, sections, 2);
  std::vector<float> poleZero(static_cast<std::size_t>(4 * sections));
  // Four coefficients per section, none larger than 0.4 in magnitude.
  for (std::size_t i = 0; i < poleZero.size(); ++i) poleZero[i] = 0.4f * std::sin(1.7f * static_cast<float>(i) + 0.3f);
  // The order of the children matters: the first supplies the 4 * sections coefficients, the
  // second a single value. Both must be in place before bindChildren, and prepare follows only
  // once binding has succeeded.
  node.children.push_back(std::make_unique<FixedLayer>(&backend, poleZero));
  node.children.push_back(std::make_unique<FixedLayer>(&backend, std::vector<float>{-1.0f}));
  if (!node.bindChildren()) {
    state.SkipWithError("bind failed");
    return;
  }
  auto pool = makeBufferPool(kHop);
  node.prepare(pool, kHop);
  TensorList features;
  features.tensors.push_back(backend.createVector(1, true));
  BufferList out, audio;
  int n = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerSecond; ++f) {
      // Features go in ahead of the audio, one feature frame for each hop of 240 samples.
      node.pushFeatures(features);
      PooledBuffer frame = pool->acquire();
      for (float& v : *frame) v = static_cast<float>((n++ * 37) % 101) / 101.0f - 0.5f;
      audio.buffers.push_back(std::move(frame));
      node.pushAudio(out, audio);
      benchmark::DoNotOptimize(out.buffers.data());
    }
  }
  setRealTimeFactor(state);
}

template <bool kFast>
void runFir(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  // A block of kHop samples convolved with taps coefficients spans taps + kHop - 1 outputs, 367
  // for 128 taps.
  std::vector<float> history(static_cast<std::size_t>(taps + kHop - 1), 0.0f), x(kHop),
      h0(static_cast<std::size_t>(taps)), h1(static_cast<std::size_t>(taps));
  for (int i = 0; i < kHop; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.1f * i);
  for (int t = 0; t < taps; ++t) {
    h0[static_cast<std::size_t>(t)] = 0.01f * std::cos(0.2f * t);
    h1[static_cast<std::size_t>(t)] = 0.01f * std::sin(0.3f * t);
  }
  const std::vector<float> w = SpectralNode::crossfadeWindow(kHop);
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerSecond; ++f) {
      // The choice is made at compile time, so the timed loop carries no branch for it.
      if constexpr (kFast) {
        firCrossfadeBlock240(history.data(), x.data(), h0.data(), h1.data(), w.data(), taps);
      } else {
        firCrossfadeBlockGeneral(history.data(), x.data(), h0.data(), h1.data(), w.data(), taps, kHop);
      }
      // Keep the values bounded, as the node's shift does.
      std::copy(history.begin() + kHop, history.end(), history.begin());
      // The shift moved the last taps - 1 values to the front; the kHop places after them must be
      // zero before the next block adds to them. With 128 taps, entries 240 to 366 move to 0 to
      // 126 and 127 to 366 are cleared. For longer filters the ranges overlap, which std::copy
      // allows because the destination starts first.
      std::fill(history.end() - kHop, history.end(), 0.0f);
      benchmark::DoNotOptimize(history.data());
    }
  }
  setRealTimeFactor(state);
}

void BM_FirFilter(benchmark::State& state) { runFir<true>(state); }
void BM_FirFilterGeneral(benchmark::State& state) { runFir<false>(state); }

}  // namespace

// As an iteration is one second of audio, a time of 10 ms means 100 times real time.
BENCHMARK(BM_PoleZeroFilter)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirFilter)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirFilterGeneral)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
