#pragma once

// A pitch tracker made only of hand-designed weights, so that the trackers
// work without a trained model:
// - one magnitude STFT (Hann, centred) whose first N bins are log-compressed;
// - a bin grid of G bins, `centsPerBin` apart from `lowestHz`;
// - identity feature and variant layers (empty SequentialNodes);
// - a score layer of harmonic-sum salience: row p sums h^-1/2 times the
//   linear-interpolation weights of the frequency h f_p over the bins, for
//   h = 1 .. H; each row is then made zero-sum, so the constant log floor of
//   silence gives every bin the same score;
// - a voicing layer: the mean of the log bins from voicingLowHz to
//   voicingHighHz minus a threshold (in the bias);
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
  int bins = 1024;
  int gridBins = 600;
  double centsPerBin = 10.0;
  double lowestHz = 50.0;
  int harmonics = 10;
  double voicingLowHz = 80.0;
  double voicingHighHz = 1000.0;
  // Voiced when the mean log bin exceeds this (silence gives 0.1 ln 0.001 = -0.69).
  float voicingThreshold = -0.62f;
  int encodingSize = 32;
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
