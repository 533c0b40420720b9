#pragma once

// The voice model of the analytic model file: every weight designed by hand
// (see engine/voice/ANALYTIC_MODEL.md). It analyses the input into a 64-band
// log-mel envelope and a pitch track and resynthesises parameter frames
// whose envelope is warped (vocal-tract length), tilted (shape), and pulled
// towards an analysed voice's long-term average spectrum, under the control
// of the 128-value voice vector.

#include <iterator>
#include <vector>

#include "engine/modelwriter/AnalyticPitchTracker.h"
#include "engine/modelwriter/ModelWriter.h"

namespace morvanta::analytic {

// Stages of the design: 0 the identity, 1 with warp, tilt, shape and
// breathiness, 2 with the timbre pull, 3 with the smoothed pitch variant.
struct VoiceModelOptions {
  int stage = 3;
  // Minimal sizes (a small model for tests and fuzz seeds; not for audio).
  bool tiny = false;
  // The voiced level, in natural-log amplitude, added band by band to the
  // envelope of voiced frames: the envelope reads the harmonics' power under
  // each band, which falls with the harmonic spacing, and the harmonic
  // source's pulse spectrum has a level and a tilt of its own over its
  // harmonics, so the level a band needs depends on the band and on f0. For
  // band b a function of the note n: Σ_t voicedLevel[b · kLevelTerms + t] ·
  // voicedLevelTerm(t, n). make_model measures it on harmonic tones over
  // the voice range.
  std::vector<float> voicedLevel{};
  // Per band, added to the tilt of the shape key: the pulse spectrum of a
  // lax shape falls much faster than that of a tense one, and this takes
  // out the difference, so that the shape key tilts the envelope by the
  // designed tilt (tiltShape) alone. make_model measures it.
  std::vector<float> shapeLevel{};
  // Voiced frames ask the engine for mixed excitation: harmonics below the
  // upper band, noise of the same power in it (frame::kUpperNoise).
  bool upperNoise = true;
  // The envelope of a voiced frame above about 330 Hz averaged over one
  // harmonic spacing where the bands resolve its harmonics, in the frame
  // synthesizer's phase stage (AnalyticCombSmoothing.h).
  bool combSmoothing = true;
  // The warps of the decoder's output layer move the envelope's formant
  // structure and keep its smooth slope (AnalyticSlopeWarp.h); off, they
  // warp the whole envelope.
  bool warpKeepsSlope = true;
  // The breathiness offset of a voiced frame raises its breath noise but not
  // the upper bands' mixed-excitation noise (frame::kUpperBreath): a lax voice
  // is breathier, not brighter. Needs upperNoise.
  bool breathSparesUpperNoise = true;
};

inline constexpr int kBands = 64;
inline constexpr double kLowestHz = 50.0;
inline constexpr double kHighestHz = 16000.0;
// The vocal-tract warp range.
inline constexpr double kAlphaLow = 0.85;
inline constexpr double kAlphaHigh = 1.18;
// About 2 s of 5 ms frames.
inline constexpr double kMeanFrames = 400.0;
// The glottal shape key the engine receives per unit of the voice's shape
// (tense 0 … lax 1).
inline constexpr double kShapeKeyScale = 0.05;
// Breathiness (dB below the envelope) of a voiced frame with no breathiness
// offset. The noise of a voiced frame stays far down: the envelope of a high
// voice still holds the input's harmonic comb, and noise under it carries
// the input's pitch into a shifted voice.
inline constexpr float kBaseBreathinessDb = -70.0f;
// The breathiness offset of the laxest generated voice, in dB.
inline constexpr float kLaxBreathinessDb = 20.0f;

// The knots (notes) of the voiced level's soft hinges, and their sharpness per semitone.
inline constexpr double kLevelKnots[] = {38.0, 44.0, 50.0, 56.0, 62.0, 68.0, 74.0, 80.0};
inline constexpr int kLevelTerms = 2 + static_cast<int>(std::size(kLevelKnots));
inline constexpr double kLevelCentre = 60.0;
inline constexpr double kHingeSharpness = 1.0;
// Basis function `term` of the voiced level at note n.
double voicedLevelTerm(int term, double note);

// Centre frequency of mel band b (b = -1 and 64 are the outer edges).
double melCentre(int band);
// The fractional band index of frequency f (the inverse of melCentre).
double bandPosition(double hz);
// Adds `weight` spread by linear interpolation over the two bands around
// band position `p` to `row` (64 values); outside the bands, onto the outer one.
void addBandInterpolation(std::vector<double>& row, double p, double weight = 1.0);
// The frequency of MIDI note n.
double hzOfNote(double note);
// Row b: the weights that average bins 0 .. bins-1 (bin j at j·rate/fft Hz) over band b.
std::vector<std::vector<double>> melWeights(int bins, double rate, int fft);
// 64 x 64: the envelope at frequency f/α read from bands at f (α > 1 moves formants up).
std::vector<double> warpMatrix(double alpha);
// The reference long-term average spectrum (natural-log amplitudes per band).
std::vector<float> referenceLtas();
// The spectral tilt per band for shape 1, in natural-log units.
std::vector<float> tiltShape();

PitchTrackerOptions pitchOptions(const VoiceModelOptions& options);
NodeSpec voiceModel(const VoiceModelOptions& options = {});

}  // namespace morvanta::analytic
