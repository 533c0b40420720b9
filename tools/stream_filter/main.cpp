// stream_filter: runs one stream node over the first channel of a WAV file,
// so that a reviewer can hear a cepstrum or a one-zero filter applied by
// the engine's overlap-add machinery.
//
//   stream_filter IN.wav OUT.wav (--cepstrum c0,c1,... | --one-zero A)
//                 [--kind direct|logpolar] [--hop 240] [--frames-per-window 4]
//
// The node is written with the model writer and built by the deserializer,
// like a model's. Exit codes: 0 done, 1 usage, 2 a file could not be read or
// written.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/modelwriter/ModelWriter.h"
#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterStore.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/Registration.h"
#include "engine/voice/StreamNode.h"
#include "tools/common/WavFile.h"

namespace {

using namespace morvanta;

// Printed by usage after each problem, so a new option has to be added here as well as in main.
constexpr const char* kUsage =
    "usage: stream_filter IN.wav OUT.wav (--cepstrum c0,c1,... | --one-zero A) [--kind direct|logpolar] "
    "[--hop 240] [--frames-per-window 4]\n";

// Settings of one run, filled by main and read by run. Both filter options end up in cepstrum, so
// nothing after parsing depends on which one was given.
struct Options {
  std::string in, out;
  std::vector<double> cepstrum;  // c_n, quefrencies 0, 1, ...
  bool logPolar = false;
  int hop = 240;
  // Window length counted in hops: the defaults give 4 x 240 = 960 samples.
  int framesPerWindow = 4;
};

// Returns the exit code, so that a caller can report and leave in one statement. run uses it too,
// for settings that parse but do not suit the node.
int usage(const std::string& problem) {
  std::fprintf(stderr, "stream_filter: %s\n%s", problem.c_str(), kUsage);
  return 1;
}

// Accepts 1 to 1048576 with nothing after the digits. strtol clamps an overflowing number to the
// limit of long, which the range test then rejects. value changes only on success.
bool parseInt(const std::string& text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || v < 1 || v > 1 << 20) return false;
  value = static_cast<int>(v);
  return true;
}

// Wants a complete, finite number between commas. Values are appended as they are read, so after a
// failure the list may still hold the items before the bad one.
bool parseList(const std::string& text, std::vector<double>& values) {
  std::size_t start = 0;
  // The test is <= so that a trailing comma is caught: for "1," start becomes 2, the length of the
  // text, and the empty last item is refused.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    char* end = nullptr;
    const double v = std::strtod(item.c_str(), &end);
    if (item.empty() || *end != '\0' || !std::isfinite(v)) return false;
    values.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !values.empty();
}

// The cepstrum of 1 - a z^-1 (|a| < 1): c_n = -a^n / n, to where it falls
// below 1e-9 (and at most `limit` quefrencies).
std::vector<double> oneZeroCepstrum(double a, int limit) {
  // c_0 is the logarithm of the leading coefficient, ln 1 = 0. For a = 0.5 the list goes on with
  // -0.5, -0.125, -0.0417 and ends at n = 25, since 0.5^26 / 26 is about 5.7e-10.
  std::vector<double> c{0.0};
  for (int n = 1; n < limit; ++n) {
    const double v = -std::pow(a, n) / n;
    // c_1 is kept however small it is, so a = 0 gives two zero coefficients, a filter that changes
    // nothing.
    if (std::fabs(v) < 1e-9 && n > 1) break;
    c.push_back(v);
  }
  return c;
}

// ln|H| at angular frequency w of the minimum-phase filter with cepstrum c.
double logMagnitude(const std::vector<double>& c, double w) {
  // This is the real part of the sum of c_n e^(-jwn); run sums the imaginary part for the phase.
  double sum = 0.0;
  for (std::size_t n = 0; n < c.size(); ++n) sum += c[n] * std::cos(w * static_cast<double>(n));
  return sum;
}

double gainDb(const std::vector<double>& c, double hz, int rate) {
  // The factor turns natural logarithms into decibels, about 8.686 dB per unit. With --one-zero
  // 0.5 the coefficients sum to ln 0.5 = -0.693 at 0 Hz, which is -6.02 dB.
  return 20.0 / std::numbers::ln10 * logMagnitude(c, 2.0 * std::numbers::pi * hz / rate);
}

std::unique_ptr<GraphNode> buildNode(NodeRegistry& registry, const NodeSpec& spec) {
  const std::vector<std::uint8_t> bytes = writeModelFile(spec);
  return deserializeNodeGraph(registry, bytes.data(), bytes.size());
}

int run(const Options& o) {
  std::string error;
  const auto audio = tools::readWavFile(o.in, error);
  if (!audio) {
    std::fprintf(stderr, "stream_filter: %s: %s\n", o.in.c_str(), error.c_str());
    return 2;
  }
  const std::vector<float> x = audio->channel(0);

  // The order of these locals matters: destruction runs backwards, so the nodes built below are
  // gone before the registry, the store and the backend.
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerModuleNodeTypes(registry);
  registerSynthesisNodeFactories(registry);
  // The FFT length the node will choose, to size the spectra.
  const build::StreamWindow window{o.framesPerWindow};
  // The probe is a direct node even for --kind logpolar, because the log-polar layer cannot be
  // sized before the FFT length is known.
  auto probe = buildNode(registry, build::directCepstralStream(window));
  auto* probeNode = dynamic_cast<StreamNode*>(probe.get());
  // dynamic_cast of a null pointer is null as well, so one test covers both a graph that was not
  // built and a root of another type.
  if (probeNode == nullptr) return usage("--frames-per-window must be even, 2 ... 64");
  if (!probeNode->acceptsHop(o.hop)) return usage("the hop and window do not fit the filter");
  const int fft = probeNode->streamFftLength(o.hop);
  if (static_cast<int>(o.cepstrum.size()) > fft / 2 + 1) return usage("too many cepstral coefficients for the FFT");

  // The feature tensor of every frame, and the node that reads it.
  std::vector<float> features;
  NodeSpec spec;
  if (o.logPolar) {
    // A one-input linear layer with zero weights: its bias, the log-polar
    // spectrum, is its output for every frame.
    const int h = fft / 2;
    // Holds h + 1 log magnitudes, then h + 1 phases. With fft = 8, h is 4: entries 0 ... 4 are
    // magnitudes and 5 ... 9 phases, 10 = fft + 2 in all.
    std::vector<float> bias(static_cast<std::size_t>(fft + 2));
    for (int k = 0; k <= h; ++k) {
      const double w = 2.0 * std::numbers::pi * k / fft;
      double phase = 0.0;
      // The phase is summed in radians straight from the cepstrum, not taken from an arctangent,
      // so it is not wrapped to one turn.
      for (std::size_t n = 0; n < o.cepstrum.size(); ++n) phase -= o.cepstrum[n] * std::sin(w * static_cast<double>(n));
      bias[static_cast<std::size_t>(k)] = static_cast<float>(logMagnitude(o.cepstrum, w));
      bias[static_cast<std::size_t>(h + 1 + k)] = static_cast<float>(phase);
    }
    DenseWeights weights{fft + 2, 1, std::vector<float>(static_cast<std::size_t>(fft + 2), 0.0f)};
    spec = build::logPolarStream(window, o.hop, build::linear(build::matrix(weights), build::vector(bias)));
    features.assign(1, 0.0f);
  } else {
    // The kernel reads x_i = c_i (i + 1) / 10 for quefrencies 0 ... a/2.
    const int a = std::max(2, 2 * (static_cast<int>(o.cepstrum.size()) - 1));
    features.assign(static_cast<std::size_t>(a), 0.0f);
    for (std::size_t n = 0; n < o.cepstrum.size(); ++n) {
      // For example, c_1 = -0.5 is stored as -0.5 x 2 / 10 = -0.1.
      features[n] = static_cast<float>(o.cepstrum[n] * static_cast<double>(n + 1) / 10.0);
    }
    spec = build::directCepstralStream(window);
  }
  auto root = buildNode(registry, spec);
  auto* node = dynamic_cast<StreamNode*>(root.get());
  if (node == nullptr || !node->acceptsHop(o.hop)) {
    std::fprintf(stderr, "stream_filter: the stream node could not be built\n");
    return 2;
  }
  const char* kind = o.logPolar ? "LogPolarStreamNode" : "DirectCepstralStreamNode";

  // Zero frames before and after the signal give every signal sample its
  // full set of windows; the output is cut back so that output sample n
  // aligns with input sample n.
  const int hop = o.hop;
  const int lead = o.framesPerWindow / 2;
  const int delay = node->emissionDelaySamples(hop);
  // Rounds up so that a partial last hop gets a frame: 1000 samples at hop 240 make 5 frames, and
  // 9 with the default two zero frames at each end.
  const std::size_t signalFrames = (x.size() + static_cast<std::size_t>(hop) - 1) / static_cast<std::size_t>(hop);
  const std::size_t totalFrames = signalFrames + static_cast<std::size_t>(2 * lead);
  auto pool = makeBufferPool(hop);
  node->presetPools(pool, nullptr);
  std::vector<float> y;
  y.reserve(totalFrames * static_cast<std::size_t>(hop));
  TensorList featureList;
  BufferList out, excitation;
  constexpr std::size_t kFramesPerPush = 16;
  for (std::size_t f = 0; f < totalFrames;) {
    clearTensorList(featureList);
    for (std::size_t j = 0; j < kFramesPerPush && f < totalFrames; ++j, ++f) {
      auto t = backend.createVector(static_cast<int>(features.size()), false);
      writeValues(*t, features.data(), static_cast<int>(features.size()));
      featureList.tensors.push_back(std::move(t));
      PooledBuffer frame = pool->acquire();
      // Signed arithmetic, since the leading frames start before the signal: with the defaults
      // frame 0 starts at -480 and frame 2 at sample 0.
      const long long first = (static_cast<long long>(f) - lead) * hop;
      for (int k = 0; k < hop; ++k) {
        const long long n = first + k;
        (*frame)[static_cast<std::size_t>(k)] =
            n >= 0 && n < static_cast<long long>(x.size()) ? x[static_cast<std::size_t>(n)] : 0.0f;
      }
      excitation.buffers.push_back(std::move(frame));
    }
    // f now counts the frames built so far, so the flag is true on the last push alone.
    featureList.endOfStream = excitation.endOfStream = f == totalFrames;
    node->pushFrames(out, featureList, excitation, {}, hop);
    for (const PooledBuffer& b : out.buffers) y.insert(y.end(), b->begin(), b->end());
    releaseBuffers(out);
  }
  // The output of the leading zero frames, 480 samples by default. The std::min below keeps the
  // start iterator inside y should less have come out.
  const std::size_t skip = static_cast<std::size_t>(lead * hop);
  std::vector<float> aligned(y.begin() + static_cast<std::ptrdiff_t>(std::min(skip, y.size())), y.end());
  // Drops the tail or pads it with zeros, so that the output is exactly as long as the input.
  aligned.resize(x.size(), 0.0f);
  if (!tools::writeWavFile(o.out, audio->sampleRate, 1, aligned, error)) {
    std::fprintf(stderr, "stream_filter: %s: %s\n", o.out.c_str(), error.c_str());
    return 2;
  }
  const int rate = audio->sampleRate;
  // The gains are calculated from the coefficients, not measured on the output.
  std::printf(
      "%s: %d Hz, %zu samples -> %s: %s hop %d, window %d, fft %d, delay %d compensated; gain 0 Hz %.2f dB, 1 kHz "
      "%.2f dB, 12 kHz %.2f dB\n",
      o.in.c_str(), rate, x.size(), o.out.c_str(), kind, hop, hop * o.framesPerWindow, fft, delay,
      gainDb(o.cepstrum, 0.0, rate), gainDb(o.cepstrum, 1000.0, rate), gainDb(o.cepstrum, 12000.0, rate));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  bool haveFilter = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Steps i onto the option's argument, so the loop does not meet it again. That is why a value
    // may begin with a minus sign, as in --one-zero -0.5.
    const auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--cepstrum" || arg == "--one-zero") {
      // parseList appends, so without this test a second list would continue the first.
      if (haveFilter) return usage("give one of --cepstrum and --one-zero");
      haveFilter = true;
      if (!value(v)) return usage(arg + " needs a value");
      if (arg == "--cepstrum") {
        if (!parseList(v, o.cepstrum)) return usage("--cepstrum takes comma-separated numbers");
      } else {
        std::vector<double> a;
        if (!parseList(v, a) || a.size() != 1 || std::fabs(a[0]) >= 1.0) {
          return usage("--one-zero takes one number of magnitude below 1");
        }
        o.cepstrum = oneZeroCepstrum(a[0], limits::kMaxStreamFftLength / 2);
      }
    } else if (arg == "--kind") {
      if (!value(v) || (v != "direct" && v != "logpolar")) return usage("--kind is direct or logpolar");
      o.logPolar = v == "logpolar";
    } else if (arg == "--hop") {
      if (!value(v) || !parseInt(v, o.hop)) return usage("--hop takes a positive whole number");
    } else if (arg == "--frames-per-window") {
      if (!value(v) || !parseInt(v, o.framesPerWindow))
        return usage("--frames-per-window takes a positive whole number");
    } else if (!arg.empty() && arg[0] == '-') {
      return usage("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return usage("give an input and an output file");
  if (!haveFilter) return usage("give --cepstrum or --one-zero");
  o.in = positional[0];
  o.out = positional[1];
  return run(o);
}
