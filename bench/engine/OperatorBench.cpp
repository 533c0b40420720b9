// The operator node chains that read a voice: both pitch trackers with the
// hand-designed weights and a 64-band spectral encoder, each fed one second
// of 48 kHz audio in the engine worker's 16-sample calls per iteration. The
// counter rtf is seconds of audio per second of work (the real-time factor).
// No library implements these chains; their FFTs and products are measured
// against peers in the other benchmarks.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "BenchJitBackend.h"
#include "engine/modelwriter/AnalyticPitchTracker.h"
#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modelwriter/OperatorBuilders.h"
#include "engine/modelwriter/PitchSweep.h"
#include "engine/modules/ParameterStore.h"
#include "engine/ops/BuiltinOps.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/ops/PositionalEncodingNode.h"
#include "engine/ops/SpectralEncoderNode.h"
#include "engine/ops/SpectralPitchTrackerNode.h"

namespace {

using namespace morvanta;

// Streams a generated tone through node graphs in blocks of this many samples. Each benchmark
// builds a node specification, and load turns it into model bytes and back into a live node of the
// expected type. The timed loop then feeds the whole signal block by block, and setRealTimeFactor
// converts iterations into audio seconds per second. The nodes are not reset between iterations,
// so any streaming state carries over from one pass to the next.
constexpr int kCall = 16;

// One second of the harmonic sweep, all tone.
const std::vector<float>& oneSecond() {
  // Built on the first call and shared by reference afterwards, so the sweep is synthesised once,
  // outside the timed loops.
  static const std::vector<float> samples = [] {
    analytic::SweepOptions options;
    options.leadSeconds = options.tailSeconds = 0.0;
    options.toneSeconds = 1.0;
    return analytic::harmonicSweep(options);
  }();
  return samples;
}

// Returns null if deserialising gives no node or the root is not a T. Callers declare the store
// before the returned node, so the store is destroyed last; the registry lives only for this call.
template <typename T>
std::unique_ptr<T> load(ParameterStore& store, const NodeSpec& spec) {
  NodeRegistry registry(store);
  registerModuleNodeTypes(registry);
  registerBuiltinOps(registry);
  const std::vector<std::uint8_t> bytes = writeModelFile(spec);
  std::unique_ptr<GraphNode> node = deserializeNodeGraph(registry, bytes.data(), bytes.size());
  auto* typed = dynamic_cast<T*>(node.get());
  if (typed == nullptr) return nullptr;
  // Ownership moves only after the cast has succeeded; on the early return above, node still frees
  // the graph.
  node.release();
  return std::unique_ptr<T>(typed);
}

void setRealTimeFactor(benchmark::State& state) {
  // The library multiplies the value by the iteration count and divides by the time. As one
  // iteration is one second of audio, 20 iterations in 0.5 s give 40.
  state.counters["rtf"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Tracker>
void runTracker(benchmark::State& state, Tracker& tracker) {
  const std::vector<float>& x = oneSecond();
  std::vector<PitchFrame> records;
  // For 48000 samples this reserves 240 records. clear() keeps the capacity, so later iterations
  // reuse the storage.
  records.reserve(x.size() / 200);
  for (auto _ : state) {
    records.clear();
    // Each call reads kCall samples, so the signal length must be a multiple of 16; 48000 samples
    // make 3000 calls.
    for (std::size_t at = 0; at < x.size(); at += kCall) tracker.process(records, x.data() + at, kCall, false);
    benchmark::DoNotOptimize(records.data());
  }
  setRealTimeFactor(state);
}

void BM_PositionalEncodingTracker(benchmark::State& state) {
  analytic::PitchTrackerOptions options;
  options.gridBins = static_cast<int>(state.range(0));
  ParameterStore store(&bench::benchJitBackend());
  auto tracker = load<PositionalEncodingNode>(store, analytic::pitchTracker(options));
  if (!tracker) return state.SkipWithError("the tracker did not load");
  runTracker(state, *tracker);
}
BENCHMARK(BM_PositionalEncodingTracker)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_SpectralPitchTracker(benchmark::State& state) {
  // The argument does not configure the tracker. It labels the benchmark with the branch count,
  // and other values are refused.
  if (state.range(0) != 2) return state.SkipWithError("the analytic spectral tracker has two branches");
  ParameterStore store(&bench::benchJitBackend());
  auto tracker = load<SpectralPitchTrackerNode>(store, analytic::spectralPitchTracker());
  if (!tracker) return state.SkipWithError("the tracker did not load");
  runTracker(state, *tracker);
}
BENCHMARK(BM_SpectralPitchTracker)->Arg(2)->Unit(benchmark::kMillisecond);

// Weights are out rows by in columns, with values in [-0.1, 0.1). The caller's generator advances
// by in * out weights and then out biases, so each layer gets different values.
NodeSpec randomLinear(std::mt19937& random, int in, int out) {
  std::uniform_real_distribution<float> value(-0.1f, 0.1f);
  DenseWeights w{out, in, std::vector<float>(static_cast<std::size_t>(in) * out)};
  for (float& v : w.values) v = value(random);
  std::vector<float> bias(static_cast<std::size_t>(out));
  for (float& v : bias) v = value(random);
  return build::linear(build::matrix(w), build::vector(bias));
}

// bins compressed bins in 64 equal bands of 64 features, a 64-wide mixer,
// pre-variant and variant path, 65 outputs.
void BM_SpectralEncoder(benchmark::State& state) {
  const int bins = static_cast<int>(state.range(0));
  constexpr int kBands = 64, kWidth = 64;
  std::mt19937 random(5);
  build::SpectralEncoderWords words;
  words.featureWidth = kWidth;
  words.variantValues = {1};
  // bins must be a multiple of 64 for the bands to cover it all. With 1024 bins each band is 16
  // wide, band b starts at 16 * b, and the last one covers 1008 to 1023.
  const int bandWidth = bins / kBands;
  for (int b = 0; b < kBands; ++b) words.bands.push_back({b * bandWidth, bandWidth});
  build::Stft stft;
  stft.fftLength = bins * 2;
  // At 48 kHz a hop of 240 samples means 200 frames per second of audio.
  stft.hop = 240;
  stft.frameLength = bins * 2;
  stft.framingOption = bins;
  std::vector<NodeSpec> bandLayers;
  // One layer per band, in band order, each widening its 16 inputs (for 1024 bins) to the common
  // 64 features.
  for (int b = 0; b < kBands; ++b) bandLayers.push_back(randomLinear(random, bandWidth, kWidth));
  // Both lengths equal the 65 outputs of the last layer and must change with it.
  std::vector<float> zeros(65, 0.0f), ones(65, 1.0f);
  NodeSpec spec = build::spectralEncoder(words, build::stft(stft), randomLinear(random, kWidth, kWidth),
                                         randomLinear(random, kWidth, kWidth), randomLinear(random, kWidth, 65),
                                         build::standardNormalizer(build::vector(zeros), build::vector(ones)),
                                         std::move(bandLayers), {randomLinear(random, kWidth, kWidth)});
  ParameterStore store(&bench::benchJitBackend());
  auto encoder = load<SpectralEncoderNode>(store, spec);
  if (!encoder) return state.SkipWithError("the encoder did not load");
  const std::vector<float>& x = oneSecond();
  TensorList output;
  for (auto _ : state) {
    for (std::size_t at = 0; at < x.size(); at += kCall) encoder->process(output, x.data() + at, kCall, false);
    benchmark::DoNotOptimize(output.tensors.data());
  }
  setRealTimeFactor(state);
}
BENCHMARK(BM_SpectralEncoder)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
