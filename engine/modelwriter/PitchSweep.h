#pragma once

// The test signal of the hand-designed pitch tracker and its score: digital
// silence, an exponential sweep of a harmonic tone, silence again; records
// are scored against the sweep's true pitch frame by frame.

#include <vector>

#include "engine/ops/PitchTracker.h"

namespace morvanta::analytic {

struct SweepOptions {
  double sampleRate = 48000.0;
  double leadSeconds = 1.0;
  double toneSeconds = 8.0;
  double tailSeconds = 1.0;
  double startHz = 100.0;
  double endHz = 400.0;
  // Harmonics of amplitude 1/h below this frequency.
  double harmonicLimitHz = 8000.0;
  double peak = 0.5;  // -6 dBFS
  // The trackers' frame grid: frame k is centred on sample k x hop.
  int hop = 240;
  // Half the analysis window: frames closer than this to the tone are
  // neither silent nor scored.
  int halfWindow = 2048;
  // Seconds left out at each end of the tone.
  double marginSeconds = 0.1;
};

std::vector<float> harmonicSweep(const SweepOptions& options = {});
// The sweep's pitch at time t within the tone (seconds from its start).
double sweepFrequency(const SweepOptions& options, double t);

struct SweepScore {
  int toneFrames = 0;  // frames scored (inside the tone, margins left out)
  int voicedToneFrames = 0;
  int withinTolerance = 0;  // voiced tone frames within the tolerance
  double worstCents = 0.0;  // the largest error of a voiced tone frame
  int silentFrames = 0;     // frames whose window lies wholly in silence
  int unvoicedSilentFrames = 0;
  int nonFinite = 0;  // records whose value is not finite
  double withinPercent() const { return voicedToneFrames == 0 ? 0.0 : 100.0 * withinTolerance / voicedToneFrames; }
};
SweepScore scoreSweep(const std::vector<PitchFrame>& records, const SweepOptions& options = {},
                      double toleranceCents = 20.0);

}  // namespace morvanta::analytic
