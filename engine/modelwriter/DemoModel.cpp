/*
 * Builds the spec of a small front end that chains an STFT, a linear layer of triangular mel
 * weights and a layer normalisation. The weights are computed while the spec is built and stored
 * as a dense matrix. One config value sets the length for both transform and bank, so they must
 * change together.
 */
#include "engine/modelwriter/DemoModel.h"

#include <algorithm>
#include <cmath>

#include "engine/modelwriter/NodeBuilders.h"

namespace morvanta {
namespace {

double toMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double fromMel(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

}  // namespace

DenseWeights triangularFilterBank(int fftLength, int bands, float sampleRate) {
  const int bins = fftLength / 2 + 1;
  DenseWeights bank{bands, bins, std::vector<float>(static_cast<std::size_t>(bands) * bins, 0.0f)};
  const double top = toMel(sampleRate / 2.0);
  // Bands + 2 edges, evenly spaced in mel from 0 Hz to half the sample rate, as fractional bins;
  // neighbouring triangles share them.
  const auto edge = [&](int i) { return fromMel(top * i / (bands + 1)) * fftLength / sampleRate; };  // in bins
  for (int b = 0; b < bands; ++b) {
    const double lo = edge(b), centre = edge(b + 1), hi = edge(b + 2);
    for (int k = 0; k < bins; ++k) {
      double w = 0.0;
      // With edges 2, 4 and 8, bins 3 and 6 both weigh 0.5; rows are not scaled to sum to one.
      if (k > lo && k <= centre) w = (k - lo) / (centre - lo);
      if (k > centre && k < hi) w = (hi - k) / (hi - centre);
      bank.values[static_cast<std::size_t>(b) * bins + k] = static_cast<float>(std::max(0.0, w));
    }
  }
  return bank;
}

NodeSpec demoModelSpec(const DemoModelConfig& config) {
  build::Stft stft;
  stft.magnitudes = true;
  stft.fftLength = config.fftLength;
  stft.hop = config.hop;
  stft.frameLength = config.fftLength;
  NodeSpec front = build::stft(stft);
  front.named("spectrum");
  NodeSpec bank = build::linear(build::matrix(triangularFilterBank(config.fftLength, config.bands, config.sampleRate)));
  bank.named("filter bank");
  NodeSpec norm = build::layerNorm(config.epsilon);
  norm.named("normalise");
  NodeSpec chain = build::sequential({std::move(front), std::move(bank), std::move(norm)});
  chain.named("demo front end");
  return chain;
}

}  // namespace morvanta
