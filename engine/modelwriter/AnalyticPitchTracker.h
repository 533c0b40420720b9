#pragma once

// A pitch tracker made only of hand-designed weights, so that the trackers
// work without a trained model:
// - one magnitude STFT (Hann, centred) whose first N bins are log-compressed;
// - a bin grid of G bins, `centsPerBin` apart from `lowestHz`;
// - a feature layer that is the identity or lifts the log floor of silence
//   to 0, a raw variant and optionally a smoothing one (a centred mean over
//   frames);
// - a score layer of harmonic-contrast salience: row p sums, for h = 1 .. H,
//   h^-1/2 times the log magnitude at h f_p less the mean of the log
//   magnitudes at (h ± 1/2) f_p and (h ± 1/3) f_p (each read by linear
//   interpolation over the bins); each row is zero-sum, so the constant log
//   floor of silence gives every bin the same score;
// - a voicing layer: the mean of the log bins from voicingLowHz to
//   voicingHighHz minus a threshold (in the bias); optionally it also asks
//   for periodicity, that some salience row exceed a threshold (a
//   linear -> relu -> linear chain);
// - a value layer that is zero on the hidden part and maps the positional
//   encoding of bin k to ln f_k by a least-squares fit.

#include <vector>

#include "engine/modelwriter/ModelWriter.h"
#include "engine/modelwriter/WeightRecords.h"

namespace morvanta::analytic {

struct PitchTrackerOptions {
  double sampleRate = 48000.0;
  int fftLength = 4096;
  int hop = 240;
  int frameLength = 4096;
  // 0 … 5.25 kHz: the salience reads nothing above salienceHighHz.
  int bins = 448;
  int gridBins = 600;
  double centsPerBin = 10.0;
  double lowestHz = 50.0;
  int harmonics = 20;
  // Harmonics whose neighbourhood reaches above this are left out: voices
  // carry little periodic energy there, and in glides they smear the most.
  double salienceHighHz = 5000.0;
  double voicingLowHz = 80.0;
  double voicingHighHz = 1000.0;
  // Voiced when the mean log bin exceeds this (silence gives 0.1 ln 0.001 = -0.69).
  float voicingThreshold = -0.62f;
  int encodingSize = 32;
  // The feature layer lifts the log floor of silence to 0 (else the identity).
  bool liftSilence = false;
  // Above 1: a second variant averages the log spectrum over this many
  // frames centred on the frame (half of them look-ahead).
  int smoothingFrames = 0;
  // Above 0: a frame is voiced only if, as well as its energy, some salience
  // row (every periodicityStride-th) exceeds this. Breath, fricatives and
  // noise carry energy but no harmonic comb, so they stay unvoiced.
  float periodicityThreshold = 0.0f;
  int periodicityStride = 2;
};

// f_k of grid bin k.
double gridFrequency(const PitchTrackerOptions& options, int k);
// gridBins x bins.
DenseWeights salienceWeights(const PitchTrackerOptions& options);
// 1 x bins; the bias is -voicingThreshold.
DenseWeights voicingWeights(const PitchTrackerOptions& options);

// 1 x (hiddenWidth + E), zero on the hidden part, and a bias: for every grid
// bin k, weights . (0, encoding(k)) + bias approximates ln f_k.
struct ValueFit {
  DenseWeights weights;
  float bias = 0.0f;
};
ValueFit valueWeights(const PitchTrackerOptions& options, int hiddenWidth);

// A PositionalEncodingNode of the options (one branch, one variant).
NodeSpec pitchTracker(const PitchTrackerOptions& options = {});

// The same weights in a SpectralPitchTrackerNode with two branches (the
// options' FFT and half of it, one hop, both centred): band {0, 0, N} is an
// identity and {1, 0, N/2} a zero LinearNode; the final layer and the
// decoder's trunk are identities, its side layer zero.
NodeSpec spectralPitchTracker(const PitchTrackerOptions& options = {});

}  // namespace morvanta::analytic
