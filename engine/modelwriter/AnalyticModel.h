#pragma once

// The analytic model file: a GroupNode of two voice engine hosts and the
// analytic voice model (see engine/voice/ANALYTIC_MODEL.md).
//   child 0: the host for "Lower Latency", "Higher Quality", "Highest Quality"
//            and the non-realtime chain (4 hops per synthesis window);
//   child 1: the host for "Lowest Latency" (2 hops per window);
//   child 2: the VoiceModelNode.

#include <vector>

#include "engine/modelwriter/AnalyticVoiceModel.h"

namespace morvanta::analytic {

// Cepstrum coefficients kept: 2.5 ms at 48 kHz.
inline constexpr int kCepstrumHalf = 120;
inline constexpr int kCepstrumWidth = 2 * kCepstrumHalf;

// kCepstrumWidth × 64: the engine's complex-cepstrum layout of the
// minimum-phase filter whose log-amplitude spectrum the 64-band envelope
// describes.
std::vector<float> envelopeCepstrum();
// kCepstrumWidth × 64: the same magnitude with zero phase (an even cepstrum).
std::vector<float> envelopeMagnitudeCepstrum();
// kCepstrumWidth values: the odd cepstrum that gives a zero-phase filter the
// minimum phase of `envelope` (64 bands) without changing its magnitude.
std::vector<float> fixedPhaseCepstrum(const std::vector<float>& envelope);

// Mixed excitation of voiced frames: the share of a band's power rendered as
// noise rises from 0 at kUpperNoiseFromHz to 1 at kUpperNoiseToHz (a raised
// cosine over log frequency); the harmonics keep the rest.
inline constexpr double kUpperNoiseFromHz = 4000.0;
inline constexpr double kUpperNoiseToHz = 8000.0;
// Per band, natural-log amplitudes: what a voiced frame with
// frame::kUpperNoise set adds to the harmonic envelope (≤ 0) and to its
// noise envelope (≥ 0, above the voiced frames' base breathiness).
struct UpperNoiseProfile {
  std::vector<float> harmonic, noise;
};
UpperNoiseProfile upperNoiseProfile();
// Per band, the part (0 … 1) of a voiced frame's breathiness offset that the
// noise of the upper bands gives back. There the noise is the band's share
// of the envelope; breath at the offset adds its power, which beside that
// share is next to nothing: in dB the sum is the larger of the two, so a
// band whose share lies kLaxBreathinessDb or more above the base breath
// takes the whole offset back, and one closer to it the matching part (exact
// for the offsets 0 and kLaxBreathinessDb). Without it a lax voice's upper
// bands came out up to 20 dB loud, brighter rather than darker.
std::vector<float> upperNoiseBreathTakeBack(const UpperNoiseProfile& upper);

struct HostGains {
  // Natural-log gains of the harmonic and the noise excitation.
  float harmonic = 0.0f;
  float noise = 0.0f;
  // The filters' phase: true gives every frame the minimum phase of the
  // reference spectrum, false the minimum phase of the frame's own envelope.
  // A frame's own phase turns whenever the envelope changes (most around a
  // formant or a level step below the fundamental), and a harmonic whose
  // phase turns steadily is shifted in frequency: after a consonant the
  // second harmonic of a resynthesis read 8 Hz above twice the fundamental,
  // and a pitch detector followed it (+50 cents). A fixed phase keeps every
  // harmonic at h·f0 and the pulses dispersed as through a natural tilt.
  bool fixedPhase = true;
};

// shapeLevel: the voice model's shape compensation (VoiceModelOptions), which
// the host takes out of the noise of voiced frames again.
NodeSpec engineHost(int framesPerWindow, const HostGains& gains, const std::vector<float>& shapeLevel = {},
                    bool breathSparesUpperNoise = false);
NodeSpec analyticModel(const VoiceModelOptions& options, const HostGains& gains);

}  // namespace morvanta::analytic
