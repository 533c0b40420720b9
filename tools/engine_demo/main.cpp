// Prints one line per engine area, as a smoke test of a fresh build.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/modelwriter/AnalyticModel.h"
#include "engine/modelwriter/AnalyticPitchTracker.h"
#include "ExcitationLine.h"
#include "engine/modelwriter/DemoModel.h"
#include "engine/modelwriter/PitchSweep.h"
#include "engine/modules/ParameterStore.h"
#include "engine/modules/SequentialNode.h"
#include "engine/modules/StftNode.h"
#include "engine/ops/BuiltinOps.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/ops/PositionalEncodingNode.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitDenseMatrix.h"
#include "engine/tensor/jit/PaddedWeightMatrix.h"
#include "engine/tensor/numeric/Fft.h"
#include "engine/voice/LoadedVoiceModel.h"
#include "engine/voice/VoiceModelTools.h"
#include "engine/voice/DirectCepstralStreamNode.h"
#include "tools/engine_demo/VoiceEngineLine.h"

namespace {

using namespace morvanta;

// A stand-in stage with a chosen latency and stride that passes its frames on.
class TimingStage : public LayerNode {
 public:
  // Latency and stride are merely reported, not applied: the stage passes on as many frames as it
  // receives, whatever they say. They give the chain in main something to combine.
  TimingStage(ComputeBackend* context, int latency, int numerator, int denominator, bool inPlace)
      : LayerNode(context), latency_(latency), numerator_(numerator), denominator_(denominator), inPlace_(inPlace) {}

  void process(TensorList& output, TensorList& input) override {
    // When both arguments are the same list the frames are already in place and just the end flag
    // remains to be set. Otherwise the output takes its row length from the first input row, so
    // the rows are expected to be equally long; an empty input gives an empty output.
    if (&output != &input) {
      resizeTensorList(output, context(), static_cast<int>(input.size()), input.empty() ? 0 : input[0].size());
      for (std::size_t i = 0; i < input.size(); ++i) input[i].copyTo(output[i]);
    }
    output.endOfStream = input.endOfStream;
  }
  int latency() const override { return latency_; }
  int strideNumerator() const override { return numerator_; }
  int strideDenominator() const override { return denominator_; }
  bool processesInPlace() const override { return inPlace_; }

 private:
  int latency_, numerator_, denominator_;
  bool inPlace_;
};

// Runs a layer's worth of vector work on the generated-code back end, at the
// tier ENGINE_CPU_TIER names (sse4, avx or avx2) or the host's best.
void reportJitBackend() {
  const CpuTierSelection selection = selectCpuTier(hostCpuCaps(), std::getenv("ENGINE_CPU_TIER"));
  // Goes to stderr, so the report on stdout keeps its one line.
  if (!selection.message.empty()) std::fprintf(stderr, "engine_demo: ENGINE_CPU_TIER: %s\n", selection.message.c_str());
  JitBackend backend(selection.caps);
  // A fixed seed makes runs draw the same numbers.
  backend.seedRandom(7);
  auto x = backend.createVector(100, false), y = backend.createVector(100, true);
  // The results of these operations are neither checked nor printed. They are there to exercise
  // the back end, and the kernel count is read after them, so new operations belong before the
  // printf.
  x->fillNormal(0.0f, 1.0f);
  x->scaleAddTo(*y, 0.5f);
  y->hyperbolicTangent(*y);
  y->logisticSigmoid(*x);
  x->combineInto(*y);
  y->softmax(*x);
  x->softmaxWithCutoff(*y, 0.01f);
  std::printf("cpu: %s | tier %s | kernels generated: %lld\n", describeCpuFlags(backend.options()).c_str(),
              selection.tierLabel.c_str(), static_cast<long long>(backend.kernelCache().kernelsGenerated()));
}

// A real FFT of a tone at bin 37 beside a direct DFT in double precision.
void printFftLine() {
  constexpr int n = 1024, bin = 37;
  std::vector<float> signal(n);
  // A cosine of amplitude 1 at bin 37 and a weaker sine of 0.25 at bin 5. Both fit a whole number
  // of periods into the 1024 samples, so their energy stays in single bins and the peak belongs at
  // 37.
  for (int j = 0; j < n; ++j)
    signal[j] = static_cast<float>(std::cos(2.0 * std::numbers::pi * bin * j / n) +
                                   0.25 * std::sin(2.0 * std::numbers::pi * 5 * j / n));
  // realFft works in place, and the direct sum below still needs the untouched signal.
  std::vector<float> spectrum = signal;
  realFft(n, 1, spectrum.data());

  int peak = 0;
  float peakMagnitude = -1.0f;
  double error = 0.0, energy = 0.0;
  for (int k = 0; k <= n / 2; ++k) {
    double re = 0.0, im = 0.0;
    for (int j = 0; j < n; ++j) {
      // Reducing j * k modulo n first keeps the angle below one turn, where cos and sin lose no
      // accuracy to large arguments: j = 1023 and k = 512 give 523776, which reduces to 512, or
      // half a turn.
      const double angle = 2.0 * std::numbers::pi * static_cast<double>((static_cast<long>(j) * k) % n) / n;
      re += signal[j] * std::cos(angle);
      im += signal[j] * std::sin(angle);
    }
    // The packed spectrum keeps bin 0 in slot 0 and bin 512 in slot 1, as both are purely real for
    // a real signal. The others are pairs at 2k and 2k + 1, so bin 37 sits in slots 74 and 75.
    const float r = k == 0 ? spectrum[0] : k == n / 2 ? spectrum[1] : spectrum[2 * k];
    const float i = k == 0 || k == n / 2 ? 0.0f : spectrum[2 * k + 1];
    error += (r - re) * (r - re) + (i - im) * (i - im);
    energy += re * re + im * im;
    const float magnitude = std::hypot(r, i);
    if (magnitude > peakMagnitude) peakMagnitude = magnitude, peak = k;
  }
  // Dividing by the energy of the direct DFT makes the error relative, so it does not depend on
  // the signal's level.
  std::printf("fft %d: peak bin %d (expected %d), rms error vs DFT %.2e\n", n, peak, bin, std::sqrt(error / energy));
}

// The packed GEMM (the packed option of the portable back end) beside the
// scalar matrix on the same weights; errors relative to each output's
// largest value.
void printGemmLine() {
  constexpr int size = 256, batch = 6;
  PortableBackend scalar;
  PortableBackend packed(PortableBackend::Options{true});
  auto reference = scalar.createMatrix(size, size, false, false);
  auto fast = packed.createMatrix(size, size, false, false);
  scalar.seedRandom(7);
  reference->fillUniform(-1.0f, 1.0f);
  // Copied element by element through get and set, so the two matrices may store their weights in
  // different layouts and still hold the same values.
  for (int c = 0; c < size; ++c)
    for (int r = 0; r < size; ++r) fast->set(r, c, reference->get(r, c));
  // The unique_ptr vectors own the tensors while the two tables hold plain pointers for the batch
  // call. Growing the owning vectors moves the unique_ptrs but not the tensors, so the pointers
  // stay valid.
  std::vector<std::unique_ptr<VectorTensor>> inputs, expected, actual;
  std::vector<const VectorTensor*> inputTable;
  std::vector<VectorTensor*> outputTable;
  for (int item = 0; item < batch; ++item) {
    inputs.push_back(scalar.createVector(size, false));
    inputs.back()->fillUniform(-1.0f, 1.0f);
    expected.push_back(scalar.createVector(size, true));
    reference->multiply(*expected.back(), *inputs.back());
    actual.push_back(packed.createVector(size, true));
    inputTable.push_back(inputs.back().get());
    outputTable.push_back(actual.back().get());
  }
  // One call computes the six products that the reference computed one at a time; the tables must
  // be complete by now.
  fast->applyBatch(outputTable.data(), inputTable.data(), batch, WeightMatrix::kOverwrite);
  double worst = 0.0;
  for (int item = 0; item < batch; ++item) {
    // Dividing by the item's largest output, not by each element, keeps outputs near zero from
    // inflating the figure: an error of 1e-5 beside a largest value of 20 counts as 5e-7.
    double scale = 0.0;
    for (int r = 0; r < size; ++r) scale = std::max(scale, std::fabs(static_cast<double>(expected[item]->get(r))));
    for (int r = 0; r < size; ++r)
      worst = std::max(worst, std::fabs(static_cast<double>(actual[item]->get(r)) - expected[item]->get(r)) / scale);
  }
  std::printf("gemm %dx%d batch %d: max relative error %.2e\n", size, size, batch, worst);
}

// The largest difference between a product and the double-precision
// product of the intended weights.
double maxError(const VectorTensor& y, const std::vector<double>& exact) {
  double worst = 0.0;
  for (std::size_t r = 0; r < exact.size(); ++r)
    worst = std::max(worst, std::fabs(static_cast<double>(y.get(static_cast<int>(r))) - exact[r]));
  return worst;
}

// One 1024 x 1024 product in float, half and Q15 weights on the JIT back end.
void reportMatrices() {
  constexpr int n = 1024;
  const CpuTierSelection selection = selectCpuTier(hostCpuCaps(), std::getenv("ENGINE_CPU_TIER"));
  JitBackend backend(selection.caps);
  backend.seedRandom(11);
  FloatMatrix floats(&backend, n, n, false);
  floats.fillUniform(-1.0f, 1.0f);
  auto x = backend.createVector(n, false), y = backend.createVector(n, true);
  x->fillUniform(-1.0f, 1.0f);
  // The reference uses the float weights as stored. The half and Q15 figures are measured against
  // it too, so they include the rounding of the weights as well as that of the product.
  std::vector<double> exact(n, 0.0);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) exact[static_cast<std::size_t>(r)] += static_cast<double>(floats.get(r, c)) * x->get(c);
  floats.multiply(*y, *x);
  // The three products share `y`, so an error has to be taken before the next multiply overwrites
  // it.
  const double floatError = maxError(*y, exact);

  std::string halfError = "-";
  // Half weights are tried only when the back end's options include F16C, which the chosen tier
  // may lack; otherwise the line shows "-".
  if (backend.options().has(CpuCaps::kF16C)) {
    HalfMatrix halves(&backend, n, n, false);
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) halves.set(r, c, floats.get(r, c));
    halves.multiply(*y, *x);
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", maxError(*y, exact));
    halfError = text;
  }

  // Codes of w x 2^15 with scale 1; the input exponent keeps the 16-bit sums in range.
  std::vector<std::int16_t> codes(static_cast<std::size_t>(n) * n);
  // Column after column: row 2 of column 1 goes to index 1026. A weight of 0.5 becomes 16384, and
  // 1.0 would become 32768, so the clamp brings it to 32767.
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r)
      codes[static_cast<std::size_t>(c) * n + r] =
          static_cast<std::int16_t>(std::clamp(std::lround(floats.get(r, c) * 32768.0f), -32768L, 32767L));
  double largest = 0.0;
  for (double v : exact) largest = std::max(largest, std::fabs(v));
  // Finds the largest power of two that keeps the largest exact output at or below 30000, a little
  // under the 16-bit limit of 32767. For a largest output of 20, log2(1500) is 10.55 and the
  // exponent 10: 20 * 1024 = 20480 fits, while 2^11 would give 40960.
  const int exponent = std::clamp(static_cast<int>(std::floor(std::log2(30000.0 / largest))), -15, 15);
  PaddedWeightMatrix q15(&backend, n, n, {16, exponent}, std::vector<float>(n, 1.0f), codes.data(), nullptr);
  q15.multiply(*y, *x);
  std::printf("matvec 1024x1024 f32/f16/q15: max error vs double %.3g/%s/%.3g\n", floatError, halfError.c_str(),
              maxError(*y, exact));
}

// A 1 kHz tone at 48 kHz through the STFT layer, 512-point frames every 128
// samples: 1000 x 512 / 48000 = bin 10.67.
void printStftLine() {
  PortableBackend backend;
  StftNode::Config config;
  config.fftLength = 512;
  config.hop = 128;
  config.frameLength = 512;
  config.framingOption = 0;
  config.framingMode = FrameSplitter::kPadToWholeHops;
  StftNode stft(&backend, config);
  // Stays -1 when the layer does not bind or no frame comes out, so the line is printed in those
  // cases too.
  int peak = -1;
  if (stft.bindChildren()) {
    std::vector<float> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i)
      tone[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0));
    TensorList spectra;
    stftAnalyze(stft, spectra, tone.data(), static_cast<int>(tone.size()), true);
    if (!spectra.empty()) {
      // A frame from the middle lies wholly inside the tone, clear of the start and of the padding
      // at the end.
      const std::vector<float> bins = spectra[spectra.size() / 2].toVector();
      peak = static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
    }
  }
  std::printf("stft 512/128 of a 1 kHz tone at 48 kHz: peak bin %d (expected 11)\n", peak);
}

// The demo model written to bytes and loaded through the registry, and a
// copy cut short, which must be refused.
void printModelFileLine() {
  const std::vector<std::uint8_t> bytes = writeModelFile(demoModelSpec());
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerModuleNodeTypes(registry);
  DeserializeError error;
  const auto root = deserializeNodeGraph(registry, bytes.data(), bytes.size(), &error);
  // A failed load leaves a null root, which counts as 0 nodes, so the line still prints with the
  // error message.
  const std::size_t nodes = root ? countNodes(*root) : 0;
  // The shortened load has its own error object, so both messages are there to print; its result
  // is dropped because just the refusal is of interest.
  DeserializeError cut;
  (void)deserializeNodeGraph(registry, bytes.data(), bytes.size() / 2, &cut);
  std::printf(
      "model file: demo model %zu bytes, %zu node types registered, loaded %zu nodes, %zu tensors (%s); "
      "half of it refused: %s\n",
      bytes.size(), registry.size(), nodes, store.tensorCount(), error.message().c_str(), cut.message().c_str());
}

// The hand-designed pitch tracker on a harmonic sweep, fed in the engine
// worker's 16-sample calls.
void printPitchSweepLine() {
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerModuleNodeTypes(registry);
  registerBuiltinOps(registry);
  const std::vector<std::uint8_t> bytes = writeModelFile(analytic::pitchTracker());
  std::unique_ptr<GraphNode> root = deserializeNodeGraph(registry, bytes.data(), bytes.size());
  // `root` keeps ownership and `tracker` is a typed view of it, null when the load failed or the
  // root is of another type.
  auto* tracker = dynamic_cast<PositionalEncodingNode*>(root.get());
  if (tracker == nullptr) {
    std::printf("pitch sweep 100–400 Hz: the tracker did not load\n");
    return;
  }
  const std::vector<float> sweep = analytic::harmonicSweep();
  std::vector<PitchFrame> records;
  // An estimate of one record per 240 samples plus some room; it saves reallocations but does not
  // limit the count.
  records.reserve(sweep.size() / 240 + 16);
  const int n = static_cast<int>(sweep.size());
  // The last call may be shorter and is the one that carries the end flag. With 100 samples the
  // call at 96 passes 4, and 96 + 16 >= 100 marks the end; with 96 samples the call at 80 passes a
  // full 16 and ends the stream.
  for (int at = 0; at < n; at += 16) tracker->process(records, sweep.data() + at, std::min(16, n - at), at + 16 >= n);
  const analytic::SweepScore score = analytic::scoreSweep(records);
  std::printf(
      "pitch sweep 100–400 Hz: %.1f %% of voiced frames within 20 cents (%d of %d tone frames voiced, worst %.1f "
      "cents; %d of %d silent frames unvoiced)\n",
      score.withinPercent(), score.voicedToneFrames, score.toneFrames, score.worstCents, score.unvoicedSilentFrames,
      score.silentFrames);
}

// Loads the analytic model from bytes in memory, renders one second of a harmonic tone with
// default settings and compares the energy of output and input. A failed load prints its reason
// and returns, and the demo goes on.
void printVoiceModelLine() {
  std::string error;
  auto model = LoadedVoiceModel::fromBytes(writeModelFile(analytic::analyticModel({}, {})), &error);
  if (!model) {
    std::printf("voice model: the analytic model did not load (%s)\n", error.c_str());
    return;
  }
  std::vector<float> tone(48000);
  // Sums the harmonics of 200 Hz below 8000 Hz, which are h = 1 to 39, with amplitudes of 0.1 / h.
  for (std::size_t i = 0; i < tone.size(); ++i)
    for (int h = 1; h * 200.0 < 8000.0; ++h)
      tone[i] += static_cast<float>(0.1 * std::sin(2.0 * M_PI * 200.0 * h * static_cast<double>(i) / 48000.0) / h);
  const RenderResult r = renderOffline(*model, tone.data(), static_cast<int>(tone.size()), {});
  double in = 0.0, out = 0.0;
  // Measures 0.25 s to 0.75 s of the tone, leaving out the onset and the end. Comparing energies
  // and not samples makes the figure insensitive to phase differences; the render must hold at
  // least 36000 samples.
  for (std::size_t i = 12000; i < 36000; ++i) {
    in += static_cast<double>(tone[i]) * tone[i];
    out += static_cast<double>(r.samples[i]) * r.samples[i];
  }
  // The ratio is one of energies, hence 10 * log10: half the energy prints as -3.0 dB.
  std::printf("voice model: a 200 Hz tone resynthesised neutrally at \"Highest Quality\": delay %d samples, level %+.1f dB "
              "before the gain calibration of make_model\n",
              r.delay, 10.0 * std::log10(out / in));
}

// White noise through a direct-cepstral stream node whose cepstrum is that
// of 1 - 0.5 z^-1: the samples the input runs ahead of the output, and the
// error against the difference equation y[n] = x[n] - 0.5 x[n - 1].
void printStreamLine() {
  constexpr int kHop = 240, kFramesPerWindow = 4, kFrames = 80;
  PortableBackend backend;
  DirectCepstralStreamNode node(&backend, kFramesPerWindow);
  auto pool = makeBufferPool(kHop);
  node.presetPools(pool, nullptr);
  TensorList features;
  features.tensors.push_back(backend.createVector(64, true));
  // The logarithm of 1 - 0.5 z^-1 has the coefficients -0.5^n / n, stored here times (n + 1) / 10:
  // n = 1 gives -0.5 * 0.2 = -0.1 and n = 2 gives -0.125 * 0.3 = -0.0375. At n = 32 the
  // coefficient is below 1e-11, so the series can stop there.
  for (int n = 1; n <= 32; ++n) features[0].set(n, static_cast<float>(-std::pow(0.5, n) / n * (n + 1) / 10.0));
  std::vector<float> x(kFrames * kHop), y;
  std::uint32_t seed = 1;
  for (float& v : x) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on each run. The upper 24
    // bits fit a float exactly and give values from -0.5 to just under 0.5.
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  long long delay = -1;
  BufferList out, excitation;
  for (int f = 0; f < kFrames; ++f) {
    PooledBuffer frame = pool->acquire();
    std::copy_n(x.begin() + f * kHop, kHop, frame->begin());
    // The loop itself empties neither `excitation` nor `out` between passes; it counts on
    // pushFrames to use up the one and refill the other.
    excitation.buffers.push_back(std::move(frame));
    // The features and the excitation must end together, on the last frame.
    features.endOfStream = excitation.endOfStream = f + 1 == kFrames;
    node.pushFrames(out, features, excitation, {}, kHop);
    // The pass that ends the stream is left out, so the delay is that of the running stream. It is
    // samples received less samples produced: 10 frames in and 1920 samples out would give 2400 -
    // 1920 = 480.
    if (f + 1 < kFrames) {
      delay = static_cast<long long>(node.filter()->received()) * kHop -
              static_cast<long long>(node.filter()->producedSamples());
    }
    for (const PooledBuffer& b : out.buffers) y.insert(y.end(), b->begin(), b->end());
  }
  // Away from the ends, where the stream lacks windows.
  double error = 0.0, energy = 0.0;
  // Leaves out two hops (480 samples) at both ends, which also keeps x[n - 1] in range. Input and
  // output are compared at the same index: the delay concerns when samples come out, not where
  // they stand in the stream.
  for (std::size_t n = 2 * kHop; n + 2 * kHop < x.size() && n < y.size(); ++n) {
    const double expected = x[n] - 0.5 * x[n - 1];
    error += (y[n] - expected) * (y[n] - expected);
    energy += expected * expected;
  }
  std::printf("stream H %d P %d: delay %lld samples (expected %d) | one-zero filter error %.2e\n", kHop,
              kFramesPerWindow, delay, node.emissionDelaySamples(kHop), std::sqrt(error / energy));
}

}  // namespace

// Checks a chain of three stages first and then runs the area reports one after another. Only a
// chain that does not bind makes the exit code 1; the reports return nothing, so their trouble
// shows in the printed text alone.
int main() {
  PortableBackend backend;
  SequentialNode chain(&backend);
  // The strides multiply to 2/1 * 1/1 * 1/2 = 1, and the middle stage works in place while its
  // neighbours do not, so the chain has to handle both kinds.
  chain.children.push_back(std::make_unique<TimingStage>(&backend, 3, 2, 1, false));
  chain.children.push_back(std::make_unique<TimingStage>(&backend, 0, 1, 1, true));
  chain.children.push_back(std::make_unique<TimingStage>(&backend, 5, 1, 2, false));
  if (!chain.bindChildren()) {
    std::fprintf(stderr, "engine_demo: the chain did not bind\n");
    return 1;
  }

  TensorList input, output;
  resizeTensorList(input, &backend, 4, 32);
  for (std::size_t i = 0; i < input.size(); ++i) input[i].fillUniform(-1.0f, 1.0f);
  // The first block lets the chain create the tensors it needs. The count is taken after it, so
  // the figure printed for the next 100 blocks of the same shape shows whether those tensors are
  // reused; 0 means that no block created a new one.
  chain.process(output, input);
  const auto afterFirst = backend.createdTensorCount();
  for (int block = 0; block < 100; ++block) chain.process(output, input);
  const auto created = backend.createdTensorCount() - afterFirst;

  std::printf("backend %s | chain latency %d, stride %d/%d | tensors created after first block: %lld\n",
              backend.backendName(), chain.latency(), chain.strideNumerator(), chain.strideDenominator(),
              static_cast<long long>(created));
  reportJitBackend();
  printFftLine();
  printGemmLine();
  printStftLine();
  reportMatrices();
  printModelFileLine();
  printPitchSweepLine();
  printVoiceModelLine();
  printStreamLine();
  demo::printExcitationLine();
  printVoiceEngineLine();
  return 0;
}
