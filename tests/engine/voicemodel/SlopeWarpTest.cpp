// The warps of the decoder's output layer on a synthetic envelope: a steep
// slope with formant peaks on it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/modelwriter/AnalyticSlopeWarp.h"
#include "engine/modelwriter/AnalyticVoiceModel.h"

namespace morvanta {
namespace {

using analytic::kBands;

const double kDb = std::log(10.0) / 20.0;
const double kFormants[] = {800.0, 1500.0, 2600.0};

// -12 dB per octave from 500 Hz, natural-log amplitude, with (or without)
// 15 dB formant peaks.
double envelopeAt(double hz, bool peaks) {
  double e = -12.0 * kDb * std::log2(hz / 500.0);
  if (peaks)
    for (double f : kFormants) e += 15.0 * kDb * std::exp(-0.5 * std::pow(std::log(hz / f) / 0.12, 2.0));
  return e;
}

std::vector<double> envelope(bool peaks) {
  std::vector<double> e(kBands);
  for (int b = 0; b < kBands; ++b) e[static_cast<std::size_t>(b)] = envelopeAt(analytic::melCentre(b), peaks);
  return e;
}

std::vector<double> warped(const std::vector<double>& m, const std::vector<double>& e) {
  std::vector<double> out(kBands, 0.0);
  for (int b = 0; b < kBands; ++b)
    for (int k = 0; k < kBands; ++k)
      out[static_cast<std::size_t>(b)] += m[static_cast<std::size_t>(b) * kBands + k] * e[static_cast<std::size_t>(k)];
  return out;
}

// The frequency of the envelope's highest peak between lo and hi Hz, by a
// parabola through the band values around it (in band positions).
double peakHz(const std::vector<double>& e, double lo, double hi) {
  int best = -1;
  for (int b = 1; b + 1 < kBands; ++b) {
    const double f = analytic::melCentre(b);
    if (f < lo || f > hi) continue;
    if (best < 0 || e[static_cast<std::size_t>(b)] > e[static_cast<std::size_t>(best)]) best = b;
  }
  const double l = e[static_cast<std::size_t>(best - 1)], c = e[static_cast<std::size_t>(best)],
               r = e[static_cast<std::size_t>(best + 1)];
  const double p = best + 0.5 * (l - r) / (l - 2.0 * c + r);
  // Invert bandPosition by bisection.
  double a = 20.0, z = 20000.0;
  for (int i = 0; i < 60; ++i) {
    const double m = std::sqrt(a * z);
    (analytic::bandPosition(m) < p ? a : z) = m;
  }
  return std::sqrt(a * z);
}

TEST(SlopeKeepingWarp, IsTheIdentityAtAlphaOne) {
  const std::vector<double> w = analytic::slopeKeepingWarpMatrix(1.0);
  for (int b = 0; b < kBands; ++b)
    for (int k = 0; k < kBands; ++k)
      EXPECT_NEAR(w[static_cast<std::size_t>(b) * kBands + k], b == k ? 1.0 : 0.0, 1e-9) << b << ", " << k;
}

TEST(SlopeKeepingWarp, KeepsTheSlopeWhereThePlainWarpMovesItsLevel) {
  // A plain slope read at f / 1.18 is 12 · log2(1.18) = 2.9 dB louder; the
  // slope-keeping warp leaves it where it is over the voice band (but for
  // the band or two whose reading at f / 1.18 reaches below it).
  const std::vector<double> slope = envelope(false);
  const std::vector<double> kept = warped(analytic::slopeKeepingWarpMatrix(1.18), slope);
  const std::vector<double> plain = warped(analytic::warpMatrix(1.18), slope);
  for (int b = 0; b < kBands; ++b) {
    const double f = analytic::melCentre(b);
    if (f < 150.0 || f > 8000.0) continue;
    const std::size_t i = static_cast<std::size_t>(b);
    EXPECT_NEAR((kept[i] - slope[i]) / kDb, 0.0, 0.01) << f << " Hz";
    EXPECT_NEAR((plain[i] - slope[i]) / kDb, 12.0 * std::log2(1.18), 0.3) << f << " Hz";
  }
}

TEST(SlopeKeepingWarp, MovesTheFormantsAndNotTheSlopeBetweenThem) {
  const std::vector<double> in = envelope(true);
  for (double alpha : {analytic::kAlphaLow, analytic::kAlphaHigh}) {
    SCOPED_TRACE(alpha);
    const std::vector<double> out = warped(analytic::slopeKeepingWarpMatrix(alpha), in);
    for (double f : kFormants) {
      const double before = peakHz(in, f / 1.3, f * 1.3);
      const double after = peakHz(out, f * alpha / 1.3, f * alpha * 1.3);
      EXPECT_NEAR(after / before, alpha, 0.03) << f << " Hz";
    }
    // Well below and above the formants the envelope keeps its slope's level.
    for (double f : {200.0, 300.0, 5500.0, 7000.0}) {
      const double at = out[static_cast<std::size_t>(std::lround(analytic::bandPosition(f)))];
      const double slopeThere =
          envelopeAt(analytic::melCentre(static_cast<int>(std::lround(analytic::bandPosition(f)))), false);
      EXPECT_NEAR((at - slopeThere) / kDb, 0.0, 1.0) << f << " Hz";
    }
  }
}

}  // namespace
}  // namespace morvanta
