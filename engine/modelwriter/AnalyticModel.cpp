#include "engine/modelwriter/AnalyticModel.h"

#include <algorithm>
#include <cmath>

#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modelwriter/VoiceEngineBuilders.h"
#include "engine/modelwriter/VoiceHostModel.h"
#include "engine/voice/ParameterFrame.h"

namespace morvanta::analytic {
namespace {

// The engine's decoded frame: the 71 synthesizer values, f0, cos and sin of its phase.
constexpr int kDecodedWidth = frame::kSize - 1 + 3;

// The fractional band index of frequency f (the inverse of melCentre).
double bandAt(double hz) {
  const auto mel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
  const double lo = mel(kLowestHz), hi = mel(kHighestHz);
  return (mel(std::max(hz, 1.0)) - lo) / ((hi - lo) / (kBands + 1)) - 1.0;
}

}  // namespace

namespace {

// c[i][b], i = 0 … kCepstrumHalf: the real cepstrum of the log spectrum that
// the 64-band envelope describes, linear in the bands.
std::vector<std::vector<double>> bandCepstrum() {
  // The log spectrum on a fine grid, linear in the envelope: L_k = Σ_b A[k][b] E_b.
  constexpr int kGrid = 2048;
  constexpr int kHalf = kGrid / 2;
  std::vector<std::vector<double>> a(kHalf + 1, std::vector<double>(kBands, 0.0));
  for (int k = 0; k <= kHalf; ++k) {
    const double p = bandAt(48000.0 * k / kGrid);
    if (p <= 0.0) {
      a[static_cast<std::size_t>(k)][0] = 1.0;
    } else if (p >= kBands - 1) {
      a[static_cast<std::size_t>(k)][kBands - 1] = 1.0;
    } else {
      const int lo = static_cast<int>(std::floor(p));
      a[static_cast<std::size_t>(k)][static_cast<std::size_t>(lo)] = 1.0 - (p - lo);
      a[static_cast<std::size_t>(k)][static_cast<std::size_t>(lo + 1)] = p - lo;
    }
  }
  // c_i = (1/G) Σ over the whole circle of L_k cos(2π k i / G).
  std::vector<std::vector<double>> c(kCepstrumHalf + 1, std::vector<double>(kBands, 0.0));
  for (int i = 0; i <= kCepstrumHalf; ++i) {
    for (int b = 0; b < kBands; ++b) {
      double sum = 0.0;
      for (int k = 0; k <= kHalf; ++k) {
        const double weight = (k == 0 || k == kHalf) ? 1.0 : 2.0;
        sum +=
            weight * a[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)] * std::cos(2.0 * M_PI * k * i / kGrid);
      }
      c[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)] = sum / kGrid;
    }
  }
  return c;
}

// The engine reads element i as c_i (i + 1) / 10 at quefrency i, and
// element kCepstrumWidth − i as c_−i (i + 1) / 10.
float engineValue(double c, int quefrency) { return static_cast<float>(c * (quefrency + 1) / 10.0); }

// kCepstrumWidth × 64 in the engine's layout: `place(column, i, c_i)` writes
// quefrency i's coefficient of one band into that band's column (stride 64).
template <typename Place>
std::vector<float> bandLayout(Place place) {
  const auto c = bandCepstrum();
  std::vector<float> m(static_cast<std::size_t>(kCepstrumWidth) * kBands, 0.0f);
  for (int i = 0; i <= kCepstrumHalf; ++i)
    for (int b = 0; b < kBands; ++b)
      place(m.data() + b, i, c[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)]);
  return m;
}

float& at(float* column, int row) { return column[static_cast<std::ptrdiff_t>(row) * kBands]; }

}  // namespace

std::vector<float> envelopeCepstrum() {
  return bandLayout([](float* column, int i, double ci) {
    // The minimum-phase filter of this magnitude: the causal half holds
    // the whole cepstrum (twice each coefficient past quefrency 0), so the
    // pulses keep a natural phase instead of peaking at every period.
    at(column, i) = engineValue(i == 0 ? ci : 2.0 * ci, i);
  });
}

std::vector<float> envelopeMagnitudeCepstrum() {
  return bandLayout([](float* column, int i, double ci) {
    // The last quefrency has no negative partner: it carries both halves.
    at(column, i) = engineValue(i == kCepstrumHalf ? 2.0 * ci : ci, i);
    if (i > 0 && i < kCepstrumHalf) at(column, kCepstrumWidth - i) = engineValue(ci, i);
  });
}

std::vector<float> fixedPhaseCepstrum(const std::vector<float>& envelope) {
  const auto c = bandCepstrum();
  std::vector<float> phase(static_cast<std::size_t>(kCepstrumWidth), 0.0f);
  for (int i = 1; i < kCepstrumHalf; ++i) {
    double ci = 0.0;
    for (int b = 0; b < kBands; ++b)
      ci += c[static_cast<std::size_t>(i)][static_cast<std::size_t>(b)] * envelope[static_cast<std::size_t>(b)];
    phase[static_cast<std::size_t>(i)] = engineValue(ci, i);
    phase[static_cast<std::size_t>(kCepstrumWidth - i)] = engineValue(-ci, i);
  }
  return phase;
}

UpperNoiseProfile upperNoiseProfile() {
  const double from = kUpperNoiseFromHz, to = kUpperNoiseToHz;
  const double dbToLn = std::log(10.0) / 20.0;
  const double floorLn = -60.0 * dbToLn;
  UpperNoiseProfile p;
  for (int b = 0; b < kBands; ++b) {
    const double t = std::clamp(std::log(melCentre(b) / from) / std::log(to / from), 0.0, 1.0);
    const double share = 0.5 - 0.5 * std::cos(M_PI * t);
    p.harmonic.push_back(static_cast<float>(share >= 1.0 ? floorLn : std::max(floorLn, 0.5 * std::log(1.0 - share))));
    // The noise of a voiced frame sits kBaseBreathinessDb below the envelope.
    const double lift = share <= 0.0 ? 0.0 : 0.5 * std::log(share) - kBaseBreathinessDb * dbToLn;
    p.noise.push_back(static_cast<float>(std::max(0.0, lift)));
  }
  return p;
}

std::vector<float> upperNoiseBreathTakeBack(const UpperNoiseProfile& upper) {
  const double full = kLaxBreathinessDb * std::log(10.0) / 20.0;
  std::vector<float> part;
  for (float lift : upper.noise) part.push_back(static_cast<float>(std::clamp(lift / full, 0.0, 1.0)));
  return part;
}

NodeSpec engineHost(int framesPerWindow, const HostGains& gains, const std::vector<float>& shapeLevel,
                    bool breathSparesUpperNoise) {
  // Aux: voiced when element 64 exceeds one half; the shape key.
  std::vector<float> aux(static_cast<std::size_t>(2 * kDecodedWidth), 0.0f);
  aux[frame::kVoiced] = 1.0f;
  aux[static_cast<std::size_t>(kDecodedWidth + frame::kShape)] = 1.0f;
  NodeSpec auxLayer = build::linear(build::matrix(DenseWeights{2, kDecodedWidth, aux}), build::vector({-0.5f, 0.0f}));
  // Bands: the primary (harmonic) and the secondary (noise) cepstrum of the
  // envelope; the noise sits at the frame's breathiness (dB) below it.
  const std::vector<float> cep = gains.fixedPhase ? envelopeMagnitudeCepstrum() : envelopeCepstrum();
  const std::vector<float> phase =
      gains.fixedPhase ? fixedPhaseCepstrum(referenceLtas()) : std::vector<float>(kCepstrumWidth, 0.0f);
  std::vector<float> bandBias(static_cast<std::size_t>(2 * kCepstrumWidth), 0.0f);
  for (int side = 0; side < 2; ++side)
    std::copy(phase.begin(), phase.end(), bandBias.begin() + side * kCepstrumWidth);
  std::vector<float> band(static_cast<std::size_t>(2 * kCepstrumWidth) * kDecodedWidth, 0.0f);
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < kCepstrumWidth; ++i)
      for (int b = 0; b < kBands; ++b)
        band[static_cast<std::size_t>(side * kCepstrumWidth + i) * kDecodedWidth + b] =
            cep[static_cast<std::size_t>(i) * kBands + b];
  band[static_cast<std::size_t>(kCepstrumWidth) * kDecodedWidth + frame::kBreathiness] =
      static_cast<float>(std::log(10.0) / 20.0 / 10.0);
  // The column of frame element `element` on one side: the cepstrum of the
  // per-band log amplitudes `perBand` (bands past its end 0) times `scale`.
  const auto setColumn = [&](int side, int element, const std::vector<float>& perBand, double scale) {
    const int bands = std::min<int>(kBands, static_cast<int>(perBand.size()));
    for (int i = 0; i < kCepstrumWidth; ++i) {
      double c = 0.0;
      for (int b = 0; b < bands; ++b)
        c += cep[static_cast<std::size_t>(i) * kBands + b] * perBand[static_cast<std::size_t>(b)] * scale;
      band[static_cast<std::size_t>(side * kCepstrumWidth + i) * kDecodedWidth + element] = static_cast<float>(c);
    }
  };
  // Mixed excitation: the upper bands' power moves from the harmonics to the noise.
  const UpperNoiseProfile upper = upperNoiseProfile();
  setColumn(0, frame::kUpperNoise, upper.harmonic, 1.0);
  setColumn(1, frame::kUpperNoise, upper.noise, 1.0);
  // The shape compensation lifts what the lax pulse spectrum darkens; the
  // noise has no pulse, so a voiced frame's noise drops it again (a lax
  // voice's upper-band noise would otherwise brighten by up to 19 dB).
  setColumn(1, frame::kHarmonicShape, shapeLevel, -1.0);
  if (breathSparesUpperNoise)
    setColumn(1, frame::kUpperBreath, upperNoiseBreathTakeBack(upper), -std::log(10.0) / 20.0);
  NodeSpec bandLayer =
      gains.fixedPhase
          ? build::linear(build::matrix(DenseWeights{2 * kCepstrumWidth, kDecodedWidth, band}), build::vector(bandBias))
          : build::linear(build::matrix(DenseWeights{2 * kCepstrumWidth, kDecodedWidth, band}));

  build::StreamWindow window;
  window.framesPerWindow = framesPerWindow;
  build::VoiceEngineWords words;
  words.featureCount = 2;
  words.logGainA = gains.harmonic;
  words.logGainB = gains.noise;
  build::VoiceEngineParts parts;
  parts.analysis = build::analysisFront(1, 48000, 0.005f, 0u);
  parts.conditionA = build::concatConditioned(build::identity());
  parts.conditionB = build::concatConditioned(build::identity());
  parts.bandMerge = build::bandMerge(2, {{0, kCepstrumWidth, 0, 0, std::move(bandLayer)}});
  parts.harmonicTable = build::vector({1.0f, 2.0f});
  parts.auxLayer = std::move(auxLayer);
  parts.primaryStream = build::directCepstralStream(window);
  parts.secondaryStream = build::directCepstralStream(window);
  parts.outputLayer = build::pairUnpackingLayer();
  parts.inputLayer = build::pairPackingLayer();
  parts.conditionLayer = build::pairSelectingLayer(kDecodedWidth);
  parts.mixLayer = build::sequential({});
  parts.tail = build::voiceEngineTail(1, 1, frame::kPhaseBlock, frame::kSize);
  return build::voiceEngine(words, std::move(parts));
}

NodeSpec analyticModel(const VoiceModelOptions& options, const HostGains& gains) {
  const bool breathSpared = options.upperNoise && options.breathSparesUpperNoise;
  return build::group({engineHost(4, gains, options.shapeLevel, breathSpared),
                       engineHost(2, gains, options.shapeLevel, breathSpared), voiceModel(options)});
}

}  // namespace morvanta::analytic
