#pragma once

// The vocal-tract warp of an envelope that keeps its smooth slope. A
// shorter vocal tract raises the formants; it does not change the glottal
// source's spectral slope. Warping the whole log envelope, f → f/α, moves
// the slope with the formants: a falling envelope reads a louder part of
// itself at α > 1 and a quieter one at α < 1, and where it bends (at the
// fundamental, at the upper band edge) the bend moves too. On a voice whose
// envelope falls steeply from its fundamental (about 40 dB to 1.5 kHz) that
// moves more energy than the formants do, and the output darkened at α > 1
// although its formants rose.
//
// The slope-keeping warp splits the envelope into its trend T E, the
// least-squares line in log frequency over the voice band, and the formant
// structure around it, and warps only the latter: W_α = T + Warp_α (I − T).
// It is a fixed 64 × 64 matrix, and the identity at α = 1. A line is the
// slope; a trend of higher order also takes in part of the formant
// structure (a cubic over the voice band held the first formant's region
// and brightened some voices twofold at α = 1.18).

#include <vector>

namespace morvanta::analytic {

struct SlopeTrend {
  // The trend is a polynomial of this order in log frequency (1: a line).
  int order = 1;
  // The bands whose centres lie in [lowHz, highHz] are fitted; outside it the
  // trend holds its value at the nearer end.
  double lowHz = 100.0;
  double highHz = 8000.0;
};

// 64 x 64 (row-major): the trend of an envelope, band by band.
std::vector<double> slopeTrendMatrix(const SlopeTrend& trend = {});
// 64 x 64 (row-major): T + Warp_α (I − T), with Warp_α = warpMatrix(α).
std::vector<double> slopeKeepingWarpMatrix(double alpha, const SlopeTrend& trend = {});

}  // namespace morvanta::analytic
