#include "engine/modelwriter/PitchSweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvanta::analytic {

double sweepFrequency(const SweepOptions& o, double t) {
  return o.startHz * std::pow(o.endHz / o.startHz, t / o.toneSeconds);
}

std::vector<float> harmonicSweep(const SweepOptions& o) {
  const auto lead = static_cast<std::size_t>(std::llround(o.leadSeconds * o.sampleRate));
  const auto tone = static_cast<std::size_t>(std::llround(o.toneSeconds * o.sampleRate));
  const auto tail = static_cast<std::size_t>(std::llround(o.tailSeconds * o.sampleRate));
  std::vector<double> x(lead + tone + tail, 0.0);
  const double rate = std::log(o.endHz / o.startHz) / o.toneSeconds;
  double peak = 0.0;
  for (std::size_t i = 0; i < tone; ++i) {
    const double t = static_cast<double>(i) / o.sampleRate;
    const double f = sweepFrequency(o, t);
    // The phase integrates the exponential frequency exactly.
    const double phase = 2.0 * std::numbers::pi * o.startHz * (std::exp(rate * t) - 1.0) / rate;
    double v = 0.0;
    for (int h = 1; h * f < o.harmonicLimitHz; ++h) v += std::sin(h * phase) / h;
    x[lead + i] = v;
    peak = std::max(peak, std::fabs(v));
  }
  std::vector<float> out(x.size());
  const double gain = peak > 0.0 ? o.peak / peak : 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = static_cast<float>(x[i] * gain);
  return out;
}

SweepScore scoreSweep(const std::vector<PitchFrame>& records, const SweepOptions& o, double toleranceCents) {
  SweepScore score;
  const double toneStart = o.leadSeconds * o.sampleRate, toneEnd = toneStart + o.toneSeconds * o.sampleRate;
  const double margin = o.marginSeconds * o.sampleRate;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const PitchFrame& r = records[k];
    if (!std::isfinite(r.value)) ++score.nonFinite;
    const double centre = static_cast<double>(k) * o.hop;
    if (centre + o.halfWindow < toneStart || centre - o.halfWindow > toneEnd) {
      ++score.silentFrames;
      if (r.voiced == 0) ++score.unvoicedSilentFrames;
      continue;
    }
    if (centre < toneStart + margin || centre > toneEnd - margin) continue;
    ++score.toneFrames;
    if (r.voiced == 0) continue;
    ++score.voicedToneFrames;
    const double truth = sweepFrequency(o, (centre - toneStart) / o.sampleRate);
    const double estimate = r.logarithmic != 0 ? std::exp(static_cast<double>(r.value)) : r.value;
    const double cents =
        std::isfinite(estimate) && estimate > 0.0 ? std::fabs(1200.0 * std::log2(estimate / truth)) : 1e9;
    score.worstCents = std::max(score.worstCents, cents);
    if (cents <= toleranceCents) ++score.withinTolerance;
  }
  return score;
}

}  // namespace morvanta::analytic
