#include "engine/modelwriter/AnalyticPitchTracker.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modelwriter/OperatorBuilders.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta::analytic {
namespace {

using build::Specs;

// Least squares min |A x - y|^2 + ridge |x|^2 by Householder QR of the
// stacked system, in double precision. A is rows x cols, row by row.
std::vector<double> ridgeLeastSquares(std::vector<double> a, std::vector<double> y, int rows, int cols, double ridge) {
  const int m = rows + cols;
  a.resize(static_cast<std::size_t>(m) * cols, 0.0);
  y.resize(static_cast<std::size_t>(m), 0.0);
  for (int j = 0; j < cols; ++j) a[static_cast<std::size_t>(rows + j) * cols + j] = std::sqrt(ridge);
  auto at = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * cols + c]; };
  for (int k = 0; k < cols; ++k) {
    double norm = 0.0;
    for (int r = k; r < m; ++r) norm += at(r, k) * at(r, k);
    norm = std::sqrt(norm);
    if (norm == 0.0) continue;
    const double alpha = at(k, k) > 0 ? -norm : norm;
    std::vector<double> v(static_cast<std::size_t>(m - k));
    for (int r = k; r < m; ++r) v[static_cast<std::size_t>(r - k)] = at(r, k);
    v[0] -= alpha;
    double vv = 0.0;
    for (double x : v) vv += x * x;
    if (vv == 0.0) continue;
    for (int c = k; c < cols; ++c) {
      double dot = 0.0;
      for (int r = k; r < m; ++r) dot += v[static_cast<std::size_t>(r - k)] * at(r, c);
      const double f = 2.0 * dot / vv;
      for (int r = k; r < m; ++r) at(r, c) -= f * v[static_cast<std::size_t>(r - k)];
    }
    double dot = 0.0;
    for (int r = k; r < m; ++r) dot += v[static_cast<std::size_t>(r - k)] * y[static_cast<std::size_t>(r)];
    const double f = 2.0 * dot / vv;
    for (int r = k; r < m; ++r) y[static_cast<std::size_t>(r)] -= f * v[static_cast<std::size_t>(r - k)];
  }
  std::vector<double> x(static_cast<std::size_t>(cols), 0.0);
  for (int k = cols - 1; k >= 0; --k) {
    double s = y[static_cast<std::size_t>(k)];
    for (int c = k + 1; c < cols; ++c) s -= at(k, c) * x[static_cast<std::size_t>(c)];
    x[static_cast<std::size_t>(k)] = at(k, k) != 0.0 ? s / at(k, k) : 0.0;
  }
  return x;
}

NodeSpec vectorOf(std::vector<float> values) { return build::vector(values); }

NodeSpec linearOf(const DenseWeights& w, std::vector<float> bias) {
  return build::linear(build::matrix(w), vectorOf(std::move(bias)));
}

NodeSpec zeroLinear(int rows, int columns) {
  DenseWeights w{rows, columns, std::vector<float>(static_cast<std::size_t>(rows) * columns, 0.0f)};
  return build::linear(build::matrix(w));
}

build::Stft centredStft(int fftLength, int hop) {
  build::Stft s;
  s.magnitudes = true;
  s.fftLength = fftLength;
  s.hop = hop;
  s.frameLength = fftLength;
  s.framingOption = fftLength / 2;
  s.framingMode = fftLength / 2;
  return s;
}

// The voicing layer of the options; `bias` is the energy condition's bias.
// With the periodicity check it is max(0, s_p - threshold) summed over the
// checked salience rows p, less a large multiple of max(0, -energy
// condition): positive only where a harmonic comb stands out and the energy
// is high enough. A frame whose energy just misses the threshold needs a
// strong comb (the factor sets how strong).
NodeSpec voicingLayer(const PitchTrackerOptions& options, float bias) {
  const DenseWeights energy = voicingWeights(options);
  if (options.periodicityThreshold <= 0.0f) return linearOf(energy, {bias});
  constexpr float kEnergyFactor = 1000.0f;
  const DenseWeights salience = salienceWeights(options);
  const int cols = options.bins, stride = std::max(1, options.periodicityStride);
  const int checked = (options.gridBins + stride - 1) / stride;
  DenseWeights hidden{checked + 1, cols, std::vector<float>(static_cast<std::size_t>(checked + 1) * cols, 0.0f)};
  std::vector<float> hiddenBias(static_cast<std::size_t>(checked + 1), -options.periodicityThreshold);
  for (int r = 0; r < checked; ++r)
    std::copy_n(salience.values.begin() + static_cast<std::ptrdiff_t>(r) * stride * cols, cols,
                hidden.values.begin() + static_cast<std::ptrdiff_t>(r) * cols);
  for (int c = 0; c < cols; ++c)
    hidden.values[static_cast<std::size_t>(checked) * cols + c] = -energy.values[static_cast<std::size_t>(c)];
  hiddenBias[static_cast<std::size_t>(checked)] = -bias;
  DenseWeights out{1, checked + 1, std::vector<float>(static_cast<std::size_t>(checked + 1), 1.0f)};
  out.values[static_cast<std::size_t>(checked)] = -kEnergyFactor;
  Specs chain;
  chain.push_back(linearOf(hidden, std::move(hiddenBias)));
  chain.push_back(build::relu());
  chain.push_back(linearOf(out, {0.0f}));
  return build::sequential(std::move(chain));
}

NodeSpec valueLayer(const PitchTrackerOptions& options, int hiddenWidth) {
  const ValueFit fit = valueWeights(options, hiddenWidth);
  return linearOf(fit.weights, {fit.bias});
}

}  // namespace

double gridFrequency(const PitchTrackerOptions& options, int k) {
  return options.lowestHz * std::exp2(k * options.centsPerBin / 1200.0);
}

DenseWeights salienceWeights(const PitchTrackerOptions& options) {
  const int rows = options.gridBins, cols = options.bins;
  DenseWeights w{rows, cols, std::vector<float>(static_cast<std::size_t>(rows) * cols, 0.0f)};
  const double binHz = options.sampleRate / options.fftLength;
  std::vector<double> row(static_cast<std::size_t>(cols));
  // Adds `weight` at frequency hz, shared between the two nearest bins.
  const auto add = [&](double hz, double weight) {
    const double position = hz / binHz;
    const int lower = static_cast<int>(std::floor(position));
    const double frac = position - lower;
    if (lower >= 0 && lower < cols) row[static_cast<std::size_t>(lower)] += weight * (1.0 - frac);
    if (lower + 1 >= 0 && lower + 1 < cols) row[static_cast<std::size_t>(lower + 1)] += weight * frac;
  };
  // Each harmonic counts its peak against the valleys a half and a third
  // of the spacing beside it (the weights of a harmonic sum to zero). The
  // octave above then scores nothing (its valleys are the odd harmonics),
  // three times f0 loses against its third-spacing valleys, the octave below
  // pays for every second "harmonic" landing in a valley, and a spectral
  // tilt or a smeared spectrum favours no candidate.
  constexpr double kHalfShare = 1.0 / 3.0, kThirdShare = 2.0 / 3.0;
  for (int p = 0; p < rows; ++p) {
    std::fill(row.begin(), row.end(), 0.0);
    const double f = gridFrequency(options, p);
    for (int h = 1; h <= options.harmonics && (h + 0.5) * f <= options.salienceHighHz; ++h) {
      const double weight = 1.0 / std::sqrt(static_cast<double>(h));
      add(h * f, weight);
      for (double side : {-1.0, 1.0}) {
        add((h + side / 2.0) * f, -0.5 * kHalfShare * weight);
        add((h + side / 3.0) * f, -0.5 * kThirdShare * weight);
      }
    }
    double mean = 0.0;
    for (double x : row) mean += x;
    mean /= cols;
    for (int c = 0; c < cols; ++c)
      w.values[static_cast<std::size_t>(p) * cols + c] = static_cast<float>(row[static_cast<std::size_t>(c)] - mean);
  }
  return w;
}

DenseWeights voicingWeights(const PitchTrackerOptions& options) {
  DenseWeights w{1, options.bins, std::vector<float>(static_cast<std::size_t>(options.bins), 0.0f)};
  const double binHz = options.sampleRate / options.fftLength;
  const int first = std::max(0, static_cast<int>(std::ceil(options.voicingLowHz / binHz)));
  const int last = std::min(options.bins - 1, static_cast<int>(std::floor(options.voicingHighHz / binHz)));
  if (last < first) throw std::invalid_argument("voicing range holds no bin");
  for (int c = first; c <= last; ++c)
    w.values[static_cast<std::size_t>(c)] = 1.0f / static_cast<float>(last - first + 1);
  return w;
}

ValueFit valueWeights(const PitchTrackerOptions& options, int hiddenWidth) {
  const int e = options.encodingSize, rows = options.gridBins, cols = e + 1;
  const PositionalEncoding encoding(e);
  std::vector<float> code(static_cast<std::size_t>(e));
  std::vector<double> a(static_cast<std::size_t>(rows) * cols), y(static_cast<std::size_t>(rows));
  for (int k = 0; k < rows; ++k) {
    encoding.encode(k, code.data());
    for (int j = 0; j < e; ++j) a[static_cast<std::size_t>(k) * cols + j] = code[static_cast<std::size_t>(j)];
    a[static_cast<std::size_t>(k) * cols + e] = 1.0;
    y[static_cast<std::size_t>(k)] = std::log(gridFrequency(options, k));
  }
  const std::vector<double> x = ridgeLeastSquares(std::move(a), std::move(y), rows, cols, 1e-10);
  ValueFit fit;
  fit.weights = DenseWeights{1, hiddenWidth + e, std::vector<float>(static_cast<std::size_t>(hiddenWidth + e), 0.0f)};
  for (int j = 0; j < e; ++j)
    fit.weights.values[static_cast<std::size_t>(hiddenWidth + j)] = static_cast<float>(x[static_cast<std::size_t>(j)]);
  fit.bias = static_cast<float>(x[static_cast<std::size_t>(e)]);
  return fit;
}

NodeSpec pitchTracker(const PitchTrackerOptions& options) {
  build::BinGridWords grid;
  grid.bins = options.gridBins;
  grid.secondCount = 1;
  grid.lower = static_cast<float>(options.lowestHz);
  grid.upper = static_cast<float>(gridFrequency(options, options.gridBins));
  grid.scale = options.centsPerBin;
  NodeSpec gridNode = build::binGrid(grid, vectorOf({}), build::standardNormalizer(vectorOf({0.0f}), vectorOf({1.0f})));
  build::Stft stft = centredStft(options.fftLength, options.hop);
  stft.frameLength = options.frameLength;
  stft.framingOption = stft.framingMode = options.frameLength / 2;
  Specs analyses;
  analyses.push_back(build::stft(stft));
  const int width = options.bins;
  const auto constant = [&](float value) { return vectorOf(std::vector<float>(static_cast<std::size_t>(width), value)); };
  // Lifting the log floor of silence to 0 lets the smoothing variant's zero
  // padding at the ends of a stream read as silence. The score rows are
  // zero-sum and the value layer ignores the hidden part; only the voicing
  // bias moves with it.
  const float floor = options.liftSilence ? static_cast<float>(0.1 * std::log(0.001)) : 0.0f;
  NodeSpec feature = options.liftSilence ? build::scaleShift(constant(1.0f), constant(-floor)) : build::sequential({});
  Specs variants;
  variants.push_back(build::sequential({}));
  std::vector<int> variantValues = {0};
  if (options.smoothingFrames > 1) {
    // The mean over smoothingFrames frames centred on the frame (a per-channel convolution).
    build::Conv conv;
    conv.kernelLength = options.smoothingFrames;
    conv.padding = options.smoothingFrames / 2;
    Specs taps;
    for (int i = 0; i < options.smoothingFrames; ++i)
      taps.push_back(constant(1.0f / static_cast<float>(options.smoothingFrames)));
    variants.push_back(build::convPerChannel(conv, width, std::move(taps)));
    variantValues.push_back(1);
  }
  return build::positionalEncoding(
      options.bins, options.encodingSize, variantValues, std::move(gridNode), std::move(analyses), std::move(feature),
      std::move(variants),
      linearOf(salienceWeights(options), std::vector<float>(static_cast<std::size_t>(options.gridBins), 0.0f)),
      voicingLayer(options, -options.voicingThreshold + floor), valueLayer(options, width));
}

NodeSpec spectralPitchTracker(const PitchTrackerOptions& options) {
  build::SpectralTrackerWords words;
  words.logOffset = 0.001f;
  words.bands = {{0, 0, static_cast<std::uint32_t>(options.bins)},
                 {1, 0, static_cast<std::uint32_t>(options.bins / 2)}};
  Specs analyses;
  analyses.push_back(build::stft(centredStft(options.fftLength, options.hop)));
  analyses.push_back(build::stft(centredStft(options.fftLength / 2, options.hop)));
  Specs bands;
  bands.push_back(build::sequential({}));
  bands.push_back(zeroLinear(options.bins, options.bins / 2));
  Specs decoders;
  decoders.push_back(build::trackingDecoder(
      0, options.encodingSize, build::sequential({}),
      linearOf(salienceWeights(options), std::vector<float>(static_cast<std::size_t>(options.gridBins), 0.0f)),
      linearOf(voicingWeights(options), {-options.voicingThreshold}), zeroLinear(1, options.bins),
      valueLayer(options, options.bins)));
  return build::spectralPitchTracker(words, std::move(analyses), std::move(bands), build::sequential({}),
                                     std::move(decoders));
}

}  // namespace morvanta::analytic
