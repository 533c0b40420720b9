// excite: renders an f0 glide through one of the excitation sources, so that
// a reviewer can hear it and see its spectrum.
//
//   excite OUT.wav [--source harmonic|glottal] [--f0 110[:220]] [--shape 0.5] [--seconds 2]
//
// Writes a 48 kHz mono float WAV (hop 240) and prints the f0 measured over
// the middle 0.2 s, with the levels of the first 8 harmonics relative to the
// first. The glottal source reads the built-in shape table through a model
// node, as a voice model carries it. Exit codes: 0 done, 1 usage, 2 the file
// could not be written.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/modelwriter/ExcitationBuilders.h"
#include "engine/modelwriter/ModelWriter.h"
#include "engine/modules/ParameterStore.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/numeric/Fft.h"
#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/HarmonicSource.h"
#include "engine/voice/LfGlottalSource.h"
#include "engine/voice/Registration.h"
#include "tools/common/WavFile.h"

namespace {

using namespace morvanta;

constexpr int kRate = 48000;
constexpr int kHop = 240;
constexpr const char* kUsage =
    "usage: excite OUT.wav [--source harmonic|glottal] [--f0 110[:220]] [--shape 0.5] [--seconds 2]\n";

struct Options {
  std::string out;
  bool glottal = false;
  double f0Start = 110.0, f0End = 110.0;
  double shape = 0.5;
  double seconds = 2.0;
};

int usage(const std::string& problem) {
  std::fprintf(stderr, "excite: %s\n%s", problem.c_str(), kUsage);
  return 1;
}

bool parseNumber(const std::string& text, double low, double high, double& value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(v >= low && v <= high)) return false;
  value = v;
  return true;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (!o.out.empty()) return problem = "more than one output file", false;
      o.out = arg;
      continue;
    }
    if (i + 1 >= argc) return problem = arg + " needs a value", false;
    const std::string value = argv[++i];
    if (arg == "--source") {
      if (value != "harmonic" && value != "glottal") return problem = "--source is harmonic or glottal", false;
      o.glottal = value == "glottal";
    } else if (arg == "--f0") {
      const std::size_t colon = value.find(':');
      const std::string first = value.substr(0, colon);
      const std::string second = colon == std::string::npos ? first : value.substr(colon + 1);
      if (!parseNumber(first, 20.0, 2000.0, o.f0Start) || !parseNumber(second, 20.0, 2000.0, o.f0End))
        return problem = "--f0 takes Hz from 20 to 2000, or START:END", false;
    } else if (arg == "--shape") {
      if (!parseNumber(value, 0.0, 10.0, o.shape)) return problem = "--shape takes 0 ... 10", false;
    } else if (arg == "--seconds") {
      if (!parseNumber(value, 0.3, 600.0, o.seconds)) return problem = "--seconds takes 0.3 ... 600", false;
    } else {
      return problem = "unknown option " + arg, false;
    }
  }
  if (o.out.empty()) return problem = "no output file", false;
  return true;
}

// Renders the glide, one frame list per 0.1 s.
std::vector<float> renderGlide(ExcitationSource& source, const Options& o) {
  const int frames = static_cast<int>(std::lround(o.seconds * kRate / kHop));
  std::vector<float> samples;
  BufferList out;
  constexpr int perCall = 20;
  for (int start = 0; start < frames; start += perCall) {
    ExcitationFrameList list;
    for (int i = start; i < std::min(frames, start + perCall); ++i) {
      const double t = frames > 1 ? static_cast<double>(i) / (frames - 1) : 0.0;
      list.frames.push_back(
          {static_cast<float>(o.f0Start + (o.f0End - o.f0Start) * t), static_cast<float>(o.shape), 1});
    }
    list.endOfStream = start + perCall >= frames;
    releaseBuffers(out);
    source.render(out, list, nullptr);
    for (const PooledBuffer& block : out.buffers) samples.insert(samples.end(), block->begin(), block->end());
  }
  return samples;
}

// f0 of x[begin, begin + n) by the normalised autocorrelation peak, refined
// by a parabola.
double measureF0(const std::vector<float>& x, std::size_t begin, std::size_t n) {
  const int minLag = kRate / 2000, maxLag = kRate / 20;
  std::vector<double> r(static_cast<std::size_t>(maxLag) + 2, 0.0);
  for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
    double sum = 0.0, e1 = 0.0, e2 = 0.0;
    for (std::size_t i = begin; i + lag < begin + n; ++i) {
      sum += static_cast<double>(x[i]) * x[i + lag];
      e1 += static_cast<double>(x[i]) * x[i];
      e2 += static_cast<double>(x[i + lag]) * x[i + lag];
    }
    r[static_cast<std::size_t>(lag)] = e1 > 0.0 && e2 > 0.0 ? sum / std::sqrt(e1 * e2) : 0.0;
  }
  // The first lag whose correlation comes within 5 % of the best: the
  // period, not one of its multiples.
  double best = 0.0;
  for (int lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[lag]);
  int peak = minLag;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    if (r[lag] >= 0.95 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      peak = lag;
      break;
    }
  }
  const double a = r[peak - 1], b = r[peak], c = r[peak + 1];
  const double d = a - 2.0 * b + c;
  const double lag = d != 0.0 ? peak + 0.5 * (a - c) / d : peak;
  return kRate / lag;
}

// Levels in dB of harmonics 1 ... count of x[begin, begin + n), relative to
// the first: the largest bin within 3 % of each harmonic, Blackman-Harris window.
std::vector<double> harmonicLevels(const std::vector<float>& x, std::size_t begin, std::size_t n, double f0,
                                   int count) {
  constexpr int size = 65536;
  std::vector<float> data(2 * size, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const double u = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1);
    const double w = 0.35875 - 0.48829 * std::cos(u) + 0.14128 * std::cos(2 * u) - 0.01168 * std::cos(3 * u);
    data[2 * i] = static_cast<float>(w * x[begin + i]);
  }
  complexFft(2 * size, -1, data.data());
  const double binHz = static_cast<double>(kRate) / size;
  std::vector<double> levels;
  for (int h = 1; h <= count; ++h) {
    const int low = static_cast<int>(h * f0 * 0.97 / binHz), high = static_cast<int>(h * f0 * 1.03 / binHz) + 1;
    double peak = 0.0;
    for (int k = std::max(1, low); k <= std::min(high, size / 2); ++k)
      peak = std::max(peak, std::hypot(double(data[2 * k]), double(data[2 * k + 1])));
    levels.push_back(20.0 * std::log10(std::max(peak, 1e-30)));
  }
  const double first = levels[0];
  for (double& level : levels) level -= first;
  return levels;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string problem;
  if (!parseOptions(argc, argv, options, problem)) return usage(problem);

  PortableBackend backend;
  ParameterStore store(&backend);
  auto pool = makeBufferPool(kHop);
  std::unique_ptr<GraphNode> paramsNode;
  std::unique_ptr<ExcitationSource> source;
  if (options.glottal) {
    NodeRegistry registry(store);
    registerSynthesisNodeFactories(registry);
    const build::GlottalTable table = build::builtinGlottalTable();
    const std::vector<std::uint8_t> bytes = writeModelFile(build::glottalParams(true, 0.005f, table.keys, table.rows));
    DeserializeError error;
    paramsNode = deserializeNodeGraph(registry, bytes.data(), bytes.size(), &error);
    auto* params = dynamic_cast<GlottalParamsNode*>(paramsNode.get());
    if (params == nullptr || params->rowCount() < 1) {
      std::fprintf(stderr, "excite: the shape table did not load: %s\n", error.message().c_str());
      return 2;
    }
    source = std::make_unique<LfGlottalSource>(&backend, params, pool, kHop, kRate, 1.0f);
  } else {
    source = std::make_unique<HarmonicSource>(&backend, pool, 0, kHop, 1.0f, static_cast<float>(kHop) / kRate);
  }

  const std::vector<float> samples = renderGlide(*source, options);
  std::string error;
  if (!tools::writeWavFile(options.out, kRate, 1, samples, error)) {
    std::fprintf(stderr, "excite: %s: %s\n", options.out.c_str(), error.c_str());
    return 2;
  }

  const std::size_t window = kRate / 5;
  const std::size_t begin = samples.size() / 2 - window / 2;
  const double f0 = measureF0(samples, begin, window);
  const double expected = 0.5 * (options.f0Start + options.f0End);
  const std::vector<double> levels = harmonicLevels(samples, begin, window, f0, 8);
  std::printf("%s: %s source, %.2f s at %d Hz, f0 %.1f -> %.1f Hz, shape %.3g\n", options.out.c_str(),
              options.glottal ? "glottal" : "harmonic", samples.size() / double(kRate), kRate, options.f0Start,
              options.f0End, options.shape);
  std::printf("measured f0 %.1f Hz (expected %.1f, middle 0.2 s); harmonics 1-8 relative to the first:", f0, expected);
  for (double level : levels) std::printf(" %.1f", level);
  std::printf(" dB\n");
  return 0;
}
