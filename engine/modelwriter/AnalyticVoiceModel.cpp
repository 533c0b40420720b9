#include "engine/modelwriter/AnalyticVoiceModel.h"

#include <algorithm>
#include <cmath>

#include "engine/modelwriter/AnalyticCombSmoothing.h"
#include "engine/modelwriter/AnalyticSlopeWarp.h"
#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modelwriter/OperatorBuilders.h"
#include "engine/modelwriter/VoiceModelBuilders.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/voice/ParameterFrame.h"

namespace morvanta::analytic {
namespace {

using build::Specs;

double melOf(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double hzOf(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

// A rows x columns matrix of zeros, row-major.
struct Matrix {
  int rows, columns;
  std::vector<float> v;
  Matrix(int r, int c) : rows(r), columns(c), v(static_cast<std::size_t>(r) * c, 0.0f) {}
  float& at(int r, int c) { return v[static_cast<std::size_t>(r) * columns + c]; }
  NodeSpec node() const { return build::matrix(DenseWeights{rows, columns, v}); }
};

NodeSpec linear(const Matrix& m, std::vector<float> bias = {}) {
  if (bias.empty()) return build::linear(m.node());
  return build::linear(m.node(), build::vector(bias));
}
NodeSpec zeros(int in, int out) { return linear(Matrix(out, in)); }
NodeSpec constants(int in, const std::vector<float>& values) {
  return linear(Matrix(static_cast<int>(values.size()), in), values);
}
NodeSpec identityScaler(int size) {
  return build::standardNormalizer(build::vector(std::vector<float>(static_cast<std::size_t>(size), 0.0f)),
                                   build::vector(std::vector<float>(static_cast<std::size_t>(size), 1.0f)));
}
NodeSpec identityLayer() { return build::sequential({}); }

}  // namespace

double bandPosition(double hz) {
  const double lo = melOf(kLowestHz), hi = melOf(kHighestHz);
  const double step = (hi - lo) / (kBands + 1);
  return (melOf(std::max(hz, 1.0)) - lo) / step - 1.0;
}

void addBandInterpolation(std::vector<double>& row, double p, double weight) {
  if (p <= 0.0) {
    row[0] += weight;
    return;
  }
  if (p >= kBands - 1) {
    row[kBands - 1] += weight;
    return;
  }
  const int lo = static_cast<int>(std::floor(p));
  const double t = p - lo;
  row[static_cast<std::size_t>(lo)] += weight * (1.0 - t);
  row[static_cast<std::size_t>(lo + 1)] += weight * t;
}

double hzOfNote(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

double melCentre(int band) {
  const double lo = melOf(kLowestHz), hi = melOf(kHighestHz);
  return hzOf(lo + (hi - lo) * (band + 1) / (kBands + 1));
}

std::vector<std::vector<double>> melWeights(int bins, double rate, int fft) {
  std::vector<std::vector<double>> w(kBands, std::vector<double>(static_cast<std::size_t>(bins), 0.0));
  const double binHz = rate / fft;
  for (int b = 0; b < kBands; ++b) {
    const double left = melCentre(b - 1), centre = melCentre(b), right = melCentre(b + 1);
    double sum = 0.0;
    for (int j = 0; j < bins; ++j) {
      const double f = j * binHz;
      double t = 0.0;
      if (f > left && f <= centre) t = (f - left) / (centre - left);
      if (f > centre && f < right) t = (right - f) / (right - centre);
      w[static_cast<std::size_t>(b)][static_cast<std::size_t>(j)] = t;
      sum += t;
    }
    if (sum <= 0.0) {
      // A band narrower than the bin spacing reads its centre by interpolation.
      const double p = std::min(centre / binHz, bins - 1.0);
      const int lo = static_cast<int>(std::floor(p));
      const int hi = std::min(lo + 1, bins - 1);
      w[static_cast<std::size_t>(b)][static_cast<std::size_t>(lo)] += 1.0 - (p - lo);
      w[static_cast<std::size_t>(b)][static_cast<std::size_t>(hi)] += p - lo;
      sum = 1.0;
    }
    for (double& x : w[static_cast<std::size_t>(b)]) x /= sum;
  }
  return w;
}

std::vector<double> warpMatrix(double alpha) {
  std::vector<double> m(static_cast<std::size_t>(kBands) * kBands, 0.0);
  for (int b = 0; b < kBands; ++b) {
    std::vector<double> row(kBands, 0.0);
    addBandInterpolation(row, bandPosition(melCentre(b) / alpha));
    for (int k = 0; k < kBands; ++k) m[static_cast<std::size_t>(b) * kBands + k] = row[static_cast<std::size_t>(k)];
  }
  return m;
}

double voicedLevelTerm(int term, double note) {
  if (term == 0) return 1.0;
  if (term == 1) return note - kLevelCentre;
  const double x = note - kLevelKnots[term - 2];
  return x / (1.0 + std::exp(-kHingeSharpness * x));
}

std::vector<float> referenceLtas() {
  // About -6 dB per octave above 500 Hz, in natural-log amplitude.
  std::vector<float> r(kBands);
  for (int b = 0; b < kBands; ++b) {
    const double octaves = std::max(0.0, std::log2(melCentre(b) / 500.0));
    r[static_cast<std::size_t>(b)] = static_cast<float>(2.0 - octaves * 6.0 * std::log(10.0) / 20.0);
  }
  return r;
}

std::vector<float> tiltShape() {
  // Lax voices lose 3 dB per octave relative to 700 Hz.
  std::vector<float> t(kBands);
  for (int b = 0; b < kBands; ++b)
    t[static_cast<std::size_t>(b)] = static_cast<float>(-3.0 * std::log2(melCentre(b) / 700.0) * std::log(10.0) / 20.0);
  return t;
}

PitchTrackerOptions pitchOptions(const VoiceModelOptions& options) {
  PitchTrackerOptions p;
  if (options.tiny) {
    p.fftLength = p.frameLength = 512;
    p.bins = 256;
    p.gridBins = 120;
    p.centsPerBin = 50.0;
    p.encodingSize = 8;
  }
  return p;
}

namespace {

constexpr float kPeriodicityThreshold = 0.5f;

// The pitch tracker: variant 0 raw, variant 1 (stage 3) scores smoothed over
// 5 frames centred on the frame (2 frames of look-ahead); voiced only where
// the energy and a salience peak both say so. Measured on spoken and sung
// voices, the threshold keeps all but a handful of the frames a
// time-domain pitch detector calls voiced, and unvoices most of the
// fricatives and breath that the energy alone let through.
NodeSpec pitchTracker(const VoiceModelOptions& options) {
  PitchTrackerOptions p = pitchOptions(options);
  p.liftSilence = true;
  if (options.stage >= 3) p.smoothingFrames = 5;
  // Fricatives and breath carry energy but no harmonic comb: left voiced,
  // they would be rendered as a buzz under the envelope of a hiss.
  p.periodicityThreshold = kPeriodicityThreshold;
  return analytic::pitchTracker(p);
}

// The band layers: band b is half the log of the power under its mel
// triangle, ln sqrt(Σ w_j |X_j|²) with Σ w_j = 1, so that the envelope
// follows the harmonics' peaks whatever the spacing of the harmonics and the
// shape of the spectrum (an average of log magnitudes sits in the valleys by
// an amount that depends on both). Each band reads a window of the
// log-compressed bins 0.1 ln(|X| + 0.001); a scale-shift turns them into
// ln(w_j (|X_j| + 0.001)²), the log-softmax of the window then holds
// −ln Σ over one constant element, and the last layer reads that element.
constexpr double kBandConstant = 40.0;   // e^−40: far below any band's power
constexpr double kOutsideBand = -1.0e4;  // bins of the window outside the triangle

struct BandWindow {
  int start = 0;
  int constant = 0;  // index in the window of a bin outside the triangle
};

Specs powerBandLayers(const std::vector<std::vector<double>>& mel, int bins, std::vector<build::EncoderBand>& table) {
  std::vector<std::pair<int, int>> spans(kBands);
  int width = 0;
  for (int b = 0; b < kBands; ++b) {
    const auto& w = mel[static_cast<std::size_t>(b)];
    int lo = bins, hi = -1;
    for (int j = 0; j < bins; ++j)
      if (w[static_cast<std::size_t>(j)] > 0.0) lo = std::min(lo, j), hi = std::max(hi, j);
    spans[static_cast<std::size_t>(b)] = {lo, hi};
    width = std::max(width, hi - lo + 2);  // the triangle and one bin outside it
  }
  width = std::min(width, bins);
  Specs layers;
  for (int b = 0; b < kBands; ++b) {
    const auto& w = mel[static_cast<std::size_t>(b)];
    BandWindow window;
    window.start = std::clamp(spans[static_cast<std::size_t>(b)].first - 1, 0, bins - width);
    window.constant = -1;
    std::vector<float> scale(static_cast<std::size_t>(width), 0.0f), shift(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
      const double weight = w[static_cast<std::size_t>(window.start + i)];
      if (weight > 0.0) {
        scale[static_cast<std::size_t>(i)] = 20.0f;
        shift[static_cast<std::size_t>(i)] = static_cast<float>(std::log(weight));
      } else if (window.constant < 0) {
        window.constant = i;
        shift[static_cast<std::size_t>(i)] = static_cast<float>(-kBandConstant);
      } else {
        shift[static_cast<std::size_t>(i)] = static_cast<float>(kOutsideBand);
      }
    }
    ENGINE_CHECK(window.constant >= 0, "every band window holds a bin outside its triangle");
    Matrix read(kBands + 1, width);
    read.at(b, window.constant) = -0.5f;
    std::vector<float> bias(static_cast<std::size_t>(kBands + 1), 0.0f);
    bias[static_cast<std::size_t>(b)] = static_cast<float>(-0.5 * kBandConstant);
    layers.push_back(build::sequential(
        {build::scaleShift(build::vector(scale), build::vector(shift)), build::logSoftmax(), linear(read, bias)}));
    table.push_back({window.start, width});
  }
  return layers;
}

// 64 mel bands (natural-log amplitudes) and a slot for the note.
NodeSpec spectralEncoder(const VoiceModelOptions& options) {
  const int fft = options.tiny ? 256 : 1024;
  const int bins = fft / 2;
  const auto mel = melWeights(bins, 48000.0, fft);
  build::SpectralEncoderWords words;
  words.featureWidth = kBands + 1;
  words.p4 = 1;
  Specs bandLayers = powerBandLayers(mel, bins, words.bands);
  words.variantValues = {0};
  build::Stft stft;
  stft.fftLength = stft.frameLength = fft;
  stft.hop = 240;
  stft.framingOption = stft.framingMode = fft / 2;
  Specs variants;
  variants.push_back(identityLayer());
  // The mixer adds nothing (the variant path is the identity); the scaler
  // also covers the synthesizer's output values, which it denormalises.
  return build::spectralEncoder(words, build::stft(stft), zeros(kBands + 1, kBands + 1), identityLayer(),
                                identityLayer(), identityScaler(frame::kSize - 1), std::move(bandLayers),
                                std::move(variants));
}

// Head A is the identity; head B gives (mean energy, note).
NodeSpec residualHeads() {
  const int w = kBands + 1;
  Matrix b(2, w);
  for (int k = 0; k < kBands; ++k) b.at(0, k) = 1.0f / kBands;
  b.at(1, kBands) = 1.0f;
  Specs heads;
  heads.push_back(build::headPair(identityLayer(), linear(b)));
  return build::residualHeads(1, build::outputSpec(w, 2, identityScaler(w)), identityLayer(), zeros(w, w), zeros(w, w),
                              std::move(heads));
}

// The analysed spectrum weighs each voiced frame by exp(β · its mean
// log-amplitude envelope), i.e. by its energy; the synthesizer's running
// mean weighs the frames it sees in the same way.
constexpr double kEnergyBeta = 2.0;

// Analysed voices: X[0 .. 63] constant (no warp, neutral shape and
// breathiness, full timbre pull), X[64 .. 127] the energy-weighted mean
// envelope of the clip.
NodeSpec peakReference() {
  std::vector<float> head(kBands, 0.0f);
  head[3] = 1.0f;
  const int w = kBands + 1;
  Matrix score(1, w);
  for (int k = 0; k < kBands; ++k) score.at(0, k) = static_cast<float>(kEnergyBeta / kBands);  // weights ∝ amplitude²
  Matrix values(kBands, w);
  for (int k = 0; k < kBands; ++k) values.at(k, k) = 1.0f;
  build::SoftmaxWords words;
  words.q1 = 1;
  words.m = kBands;
  words.q2 = 1;
  words.groups = 1;
  words.e = 4;
  NodeSpec softmax = build::softmax(words, identityLayer(), linear(score), linear(values), identityLayer());
  return build::peakReference(3, 2 * kBands, constants(1, head), std::move(softmax));
}

// Generated voices: X = layer([v, 2x − 1, y]).
NodeSpec gaussianNoise() {
  const int n = 2 * kBands;
  Matrix m(n, n + 2);
  std::vector<float> bias(static_cast<std::size_t>(n), 0.0f);
  const double lnLow = std::log(kAlphaLow), lnHigh = std::log(kAlphaHigh);
  bias[0] = static_cast<float>((lnLow + lnHigh) / 2.0);
  m.at(0, n) = static_cast<float>((lnHigh - lnLow) / 2.0);  // ln α
  m.at(1, n + 1) = 1.0f;                                    // shape: tense (0) to lax (1)
  m.at(2, n + 1) = kLaxBreathinessDb;                       // breathiness offset in dB
  // The reference spectrum moved by the warp, linear in 2x − 1, and a hue
  // colouring of smooth shapes from the noise (at most about ±1.5 dB).
  const std::vector<float> ref = referenceLtas();
  std::vector<float> low(kBands), high(kBands);
  const auto wl = warpMatrix(kAlphaLow), wh = warpMatrix(kAlphaHigh);
  for (int b = 0; b < kBands; ++b) {
    double a = 0.0, c = 0.0;
    for (int k = 0; k < kBands; ++k) {
      a += wl[static_cast<std::size_t>(b) * kBands + k] * ref[static_cast<std::size_t>(k)];
      c += wh[static_cast<std::size_t>(b) * kBands + k] * ref[static_cast<std::size_t>(k)];
    }
    low[static_cast<std::size_t>(b)] = static_cast<float>(a);
    high[static_cast<std::size_t>(b)] = static_cast<float>(c);
  }
  const double dbToLn = std::log(10.0) / 20.0;
  for (int b = 0; b < kBands; ++b) {
    const auto i = static_cast<std::size_t>(kBands + b);
    bias[i] = (low[static_cast<std::size_t>(b)] + high[static_cast<std::size_t>(b)]) / 2.0f;
    m.at(kBands + b, n) = (high[static_cast<std::size_t>(b)] - low[static_cast<std::size_t>(b)]) / 2.0f;
    for (int s = 1; s <= 3; ++s)
      m.at(kBands + b, s - 1) = static_cast<float>(0.15 * dbToLn * std::cos(M_PI * s * (b + 0.5) / kBands));
  }
  NodeSpec scaler =
      build::minMaxNormalizer(build::vector({42.0f}), build::vector({78.0f}), build::vector({-1.0f, 1.0f}));
  return build::gaussianNoise(n, std::move(scaler), linear(m, bias));
}

// (ln α, shape, breathiness, tilt) of a voice vector.
NodeSpec layerWrapper() {
  Matrix m(4, 2 * kBands);
  m.at(0, 0) = 1.0f;
  m.at(1, 1) = 1.0f;
  m.at(2, 2) = 1.0f;
  m.at(3, 1) = -3.0f;  // dB per octave
  return build::layerWrapper(4, 2 * kBands, linear(m));
}

// Y: the decoder's feature frame (its first recurrent layer's output).
constexpr int kYEnvelope = 0, kYMean = 64, kYNote = 128, kYLtas = 129, kYAlpha = 193, kYShape = 194, kYBreath = 195,
              kYPull = 196, kYVoiced = 197, kYWidth = 198;
// The recurrent layer's output: [E_in ; running mean ; note].
constexpr int kRecurrentWidth = 2 * kBands + 1;

// The decoder's gated units.
constexpr int kUIdentity = 0, kUWarpLow = 64, kUWarpHigh = 128, kUPull = 192, kUBreath = 256, kUVoiced = 257,
              kUShape = 258, kULevel = 259, kUShapeVoiced = kULevel + kLevelTerms, kUnits = kUShapeVoiced + 1;
// The second decoder input: X (128), the level frame (voiced, level), four cosines.
constexpr int kSecondWidth = 2 * kBands + 2 + 4;

NodeSpec leaky(const Matrix& main, const Matrix& conditioning, const std::vector<float>& leak,
               const std::vector<float>& initial) {
  return build::leakyRecurrent(main.node(), conditioning.node(), build::empty(), build::vector(leak),
                               build::vector(initial));
}

// Where the recurrent layer's input (the phase stage's output: head B, head
// A, four cosines, the level frame) holds the mean envelope and the voiced flag.
constexpr int kPhaseMeanEnvelopeAt = 0;
constexpr int kPhaseVoicedAt = 2 + kBands + 1 + 4;
// The reference spectrum counts as this many frames at this mean envelope
// (natural-log amplitude) until the voice's own frames outweigh it.
constexpr double kPriorFrames = 10.0;
constexpr double kPriorLevel = -3.0;

// The recurrent layer with a running mean that measures what the analysed
// spectrum measures: only voiced frames enter it, each weighted by its
// energy as the analysed mixture weighs it, so pauses, breaths and
// fricatives leave it alone (an unweighted mean over every frame sat up to
// 10 dB away from the analysed spectrum in places, and the pull with it).
NodeSpec runningMeanLayer(const Matrix& main, const Matrix& conditioning, const std::vector<float>& leak,
                          const std::vector<float>& initial) {
  build::LeakyWeightingWords w;
  w.gate = kPhaseVoicedAt;
  w.level = kPhaseMeanEnvelopeAt;
  w.scale = static_cast<float>(kEnergyBeta);
  w.initialWeight =
      static_cast<float>(kPriorFrames * (1.0 - std::exp(-1.0 / kMeanFrames)) * std::exp(kEnergyBeta * kPriorLevel));
  return build::leakyRecurrent(w, main.node(), conditioning.node(), build::empty(), build::vector(leak),
                               build::vector(initial));
}

// E_out = Σ_k gate_k(ln α)·W_k·E_in + tilt·shape + λ·(LTAS − running mean), voicing, shape and breathiness.
NodeSpec outputLayer(const VoiceModelOptions& options) {
  const int stage = options.stage;
  const std::vector<float>& voicedLevel = options.voicedLevel;
  const std::vector<float>& shapeLevel = options.shapeLevel;
  Matrix l1(2 * kUnits, kYWidth);
  std::vector<float> bias(static_cast<std::size_t>(2 * kUnits), 0.0f);
  const auto gate = [&](int unit) -> float& { return bias[static_cast<std::size_t>(kUnits + unit)]; };
  const auto warp = [&](double alpha) {
    return options.warpKeepsSlope ? slopeKeepingWarpMatrix(alpha) : warpMatrix(alpha);
  };
  const auto w1 = warpMatrix(1.0), wl = warp(kAlphaLow), wh = warp(kAlphaHigh);
  const double spanLow = -std::log(kAlphaLow), spanHigh = std::log(kAlphaHigh);
  for (int b = 0; b < kBands; ++b) {
    for (int k = 0; k < kBands; ++k) {
      const std::size_t i = static_cast<std::size_t>(b) * kBands + k;
      l1.at(kUIdentity + b, kYEnvelope + k) = static_cast<float>(w1[i]);
      if (stage >= 1) {
        l1.at(kUWarpLow + b, kYEnvelope + k) = static_cast<float>(wl[i] - w1[i]);
        l1.at(kUWarpHigh + b, kYEnvelope + k) = static_cast<float>(wh[i] - w1[i]);
      }
    }
    gate(kUIdentity + b) = 20.0f;
    if (stage >= 1) {
      l1.at(kUnits + kUWarpLow + b, kYAlpha) = static_cast<float>(-12.0 / spanLow);
      gate(kUWarpLow + b) = -6.0f;
      l1.at(kUnits + kUWarpHigh + b, kYAlpha) = static_cast<float>(12.0 / spanHigh);
      gate(kUWarpHigh + b) = -6.0f;
    } else {
      gate(kUWarpLow + b) = gate(kUWarpHigh + b) = -20.0f;
    }
    if (stage >= 2) {
      // The pull moves the spectrum's shape only, not its level: the
      // target was analysed at a level of its own.
      for (int k = 0; k < kBands; ++k) {
        const float w = (k == b ? 1.0f : 0.0f) - 1.0f / kBands;
        l1.at(kUPull + b, kYLtas + k) = w;
        l1.at(kUPull + b, kYMean + k) = -w;
      }
      l1.at(kUnits + kUPull + b, kYPull) = 40.0f;
    }
    gate(kUPull + b) = -20.0f;
  }
  bias[kUBreath] = kBaseBreathinessDb;
  if (stage >= 1) l1.at(kUBreath, kYBreath) = 1.0f;
  l1.at(kUnits + kUBreath, kYVoiced) = 40.0f;
  gate(kUBreath) = -20.0f;
  l1.at(kUVoiced, kYVoiced) = 1.0f;
  gate(kUVoiced) = 20.0f;
  if (stage >= 1) l1.at(kUShape, kYShape) = 1.0f;
  gate(kUShape) = 20.0f;
  // The shape compensation undoes what the shape key does to the harmonic
  // source's spectrum, so it is open only on voiced frames: unvoiced frames
  // have no harmonic source, and a compensated hiss would brighten.
  if (stage >= 1) l1.at(kUShapeVoiced, kYShape) = 1.0f;
  l1.at(kUnits + kUShapeVoiced, kYVoiced) = 40.0f;
  gate(kUShapeVoiced) = -20.0f;
  // The voiced level: one unit per basis function of the note, each open
  // only on voiced frames — the constant, the line (n − 60) and the soft
  // hinges (n − k)·σ(n − k) — weighted per band by the output layer. The
  // hinges' gates stay shut on unvoiced frames (notes stay far below 200).
  bias[kULevel] = 1.0f;
  l1.at(kUnits + kULevel, kYVoiced) = 40.0f;
  gate(kULevel) = -20.0f;
  l1.at(kULevel + 1, kYNote) = 1.0f;
  bias[kULevel + 1] = static_cast<float>(-kLevelCentre);
  l1.at(kUnits + kULevel + 1, kYVoiced) = 40.0f;
  gate(kULevel + 1) = -20.0f;
  for (int j = 0; j + 2 < kLevelTerms; ++j) {
    const int unit = kULevel + 2 + j;
    const double knot = kLevelKnots[j];
    l1.at(unit, kYNote) = 1.0f;
    bias[static_cast<std::size_t>(unit)] = static_cast<float>(-knot);
    l1.at(kUnits + unit, kYVoiced) = 200.0f;
    l1.at(kUnits + unit, kYNote) = static_cast<float>(kHingeSharpness);
    gate(unit) = static_cast<float>(-200.0 - kHingeSharpness * knot);
  }
  const auto level = [&](int band, int term) {
    const std::size_t i = static_cast<std::size_t>(band) * kLevelTerms + static_cast<std::size_t>(term);
    return i < voicedLevel.size() ? voicedLevel[i] : 0.0f;
  };

  Matrix l2(frame::kSize - 1, kUnits);
  const std::vector<float> tilt = tiltShape();
  for (int b = 0; b < kBands; ++b) {
    for (int unit : {kUIdentity, kUWarpLow, kUWarpHigh, kUPull}) l2.at(b, unit + b) = 1.0f;
    if (stage >= 1) {
      const auto i = static_cast<std::size_t>(b);
      l2.at(b, kUShape) = tilt[i];
      l2.at(b, kUShapeVoiced) = i < shapeLevel.size() ? shapeLevel[i] : 0.0f;
    }
    for (int t = 0; t < kLevelTerms; ++t) l2.at(b, kULevel + t) = level(b, t);
  }
  l2.at(frame::kVoiced, kUVoiced) = 1.0f;
  if (options.upperNoise) {
    l2.at(frame::kUpperNoise, kUVoiced) = 1.0f;
    if (stage >= 1) l2.at(frame::kHarmonicShape, kUShapeVoiced) = 1.0f;
    // voiced · offset = the breathiness unit, voiced · (offset + base), less the base.
    if (options.breathSparesUpperNoise) {
      l2.at(frame::kUpperBreath, kUBreath) = 1.0f;
      l2.at(frame::kUpperBreath, kUVoiced) = -kBaseBreathinessDb;
    }
  }
  l2.at(frame::kShape, kUShape) = static_cast<float>(kShapeKeyScale);
  l2.at(frame::kBreathiness, kUBreath) = 1.0f;
  // The breathiness drops by the voiced level (its mean over the bands), so
  // that a voiced frame's noise keeps its level relative to the input.
  for (int t = 0; t < kLevelTerms; ++t) {
    double mean = 0.0;
    for (int b = 0; b < kBands; ++b) mean += level(b, t) / kBands;
    l2.at(frame::kBreathiness, kULevel + t) = static_cast<float>(-20.0 / std::log(10.0) * mean);
  }
  return build::sequential({linear(l1, bias), build::glu(), linear(l2)});
}

NodeSpec frameSynthesizer(const VoiceModelOptions& options) {
  // The phase stage passes on [head B (2), head A (65), 4 cosines, levels
  // (voiced, level)], with the harmonic comb smoothed out of the envelope of
  // voiced frames (or as it is).
  constexpr int kPhaseWidth = 2 + kBands + 1 + 4 + 2;
  constexpr int kEnvelopeAt = 2;
  NodeSpec phaseLayer = options.combSmoothing && !options.tiny
                            ? combSmoothingLayer({kPhaseWidth, kEnvelopeAt, kEnvelopeAt + kBands, kPhaseWidth - 2})
                            : identityLayer();
  NodeSpec phase = build::phaseFeature(0, identityScaler(1), std::move(phaseLayer));
  // [E_in ; running mean of E_in over about 2 s of voiced frames, starting at the reference ; note].
  const int r = kRecurrentWidth;
  Matrix main(r, kPhaseWidth);
  std::vector<float> leak(static_cast<std::size_t>(r), 0.0f), initial(static_cast<std::size_t>(r), 0.0f);
  const std::vector<float> ref = referenceLtas();
  for (int k = 0; k < kBands; ++k) {
    main.at(k, kEnvelopeAt + k) = 1.0f;
    main.at(kBands + k, kEnvelopeAt + k) = 1.0f;
    leak[static_cast<std::size_t>(kBands + k)] = static_cast<float>(std::exp(-1.0 / kMeanFrames));
    initial[static_cast<std::size_t>(kBands + k)] = ref[static_cast<std::size_t>(k)];
  }
  main.at(2 * kBands, kEnvelopeAt + kBands) = 1.0f;
  NodeSpec recurrent = runningMeanLayer(main, Matrix(r, 2 * kBands), leak, initial);
  // The sampler is neutral: two classes, zero scores and zero embeddings.
  const int contextSize = r + 2 * kBands;
  Specs samplerChildren;
  samplerChildren.push_back(zeros(1, 2));
  samplerChildren.push_back(build::embedding(Matrix(1, 2).node()));
  NodeSpec sampler = build::samplerContext(contextSize, zeros(contextSize + 1, 1),
                                           build::categoricalSampler(1, 2, 1, 1, std::move(samplerChildren)));
  // The decoder's conditioning: [embedding (1), X (128), levels (2), cosines (4)].
  const int joined = 1 + kSecondWidth;
  Matrix firstMain(kYWidth, r), firstCondition(kYWidth, joined);
  for (int k = 0; k < r; ++k) firstMain.at(k, k) = 1.0f;
  for (int b = 0; b < kBands; ++b) firstCondition.at(kYLtas + b, 1 + kBands + b) = 1.0f;
  firstCondition.at(kYAlpha, 1 + 0) = 1.0f;
  firstCondition.at(kYShape, 1 + 1) = 1.0f;
  firstCondition.at(kYBreath, 1 + 2) = 1.0f;
  firstCondition.at(kYPull, 1 + 3) = 1.0f;
  firstCondition.at(kYVoiced, 1 + 2 * kBands) = 1.0f;
  Matrix secondMain(kYWidth, kYWidth);
  for (int k = 0; k < kYWidth; ++k) secondMain.at(k, k) = 1.0f;
  const std::vector<float> none(static_cast<std::size_t>(kYWidth), 0.0f);
  NodeSpec decoder =
      build::stackedDecoder({1, 1, 1, kSecondWidth}, leaky(firstMain, firstCondition, none, none),
                            leaky(secondMain, Matrix(kYWidth, joined), none, none), outputLayer(options));
  build::FrameSynthesizerWords words;
  words.levelWidth = 0;
  words.extraWidth = 2 * kBands;
  words.levelMode = 0;
  words.phaseBlock = frame::kPhaseBlock;
  words.frameSize = frame::kSize;
  return build::frameSynthesizer(words, std::move(phase), std::move(recurrent), std::move(sampler), std::move(decoder));
}

}  // namespace

NodeSpec voiceModel(const VoiceModelOptions& options) {
  Specs children;
  children.push_back(pitchTracker(options));
  children.push_back(spectralEncoder(options));
  children.push_back(residualHeads());
  children.push_back(peakReference());
  children.push_back(frameSynthesizer(options));
  children.push_back(build::empty());  // no output scaler: the phase block is on
  children.push_back(gaussianNoise());
  children.push_back(layerWrapper());
  build::VoiceModelWords words;
  words.sampleRate = 48000;
  words.length = options.tiny ? 256 : 1024;
  words.step = 240;
  words.factor = 2;
  return build::voiceModel(words, std::move(children));
}

}  // namespace morvanta::analytic
