#pragma once

// Parameter frames
// ----------------
// The voice model's synthesis stream hands the voice engine one parameter
// frame per 5 ms hop. The analytic model uses the layout with the frame
// synthesizer's phase-block switch on (u = 1): the synthesizer's values keep
// their positions and the frame's f0 in hertz is the last element. The
// other layout (u = 0) floors f0 at 70 Hz, which would cut the lowest male
// voices, so it is not used.
//
// The envelope is the log-mel spectrum of the frame (natural-log energies of
// 64 mel bands); the engine turns it into the cepstrum of its filters. The
// voicing, shape key and breathiness drive the excitation source.

namespace morvanta::frame {

// Mel bands of the envelope.
inline constexpr int kEnvelopeBands = 64;
// Elements 0 .. 63: the envelope.
inline constexpr int kEnvelope = 0;
// 1 when the frame is voiced, 0 when not.
inline constexpr int kVoiced = 64;
// The pulse shape key of the glottal source (0 tense .. 1 lax).
inline constexpr int kShape = 65;
// The level of the aspiration noise beside the voiced excitation, in dB.
inline constexpr int kBreathiness = 66;
// 1 on voiced frames whose upper bands the engine renders as noise rather
// than as harmonics (mixed excitation), 0 otherwise.
inline constexpr int kUpperNoise = 67;
// The shape key of a voiced frame (0 when unvoiced) in the units of the
// synthesizer's shape compensation, which the engine takes back out of the
// noise: it compensates the harmonic source's pulse spectrum only.
inline constexpr int kHarmonicShape = 68;
// The breathiness offset of a voiced frame in dB (0 when unvoiced), which
// the engine takes back out of the upper bands' noise: that noise already
// carries the band's share of the envelope, beside which breath adds next to
// no power.
inline constexpr int kUpperBreath = 69;
// Element 70 is reserved and written as 0.
inline constexpr int kReservedFirst = 70;
// The fundamental frequency in hertz (0 when unvoiced or unknown).
inline constexpr int kF0 = 71;
// The frame size (the synthesizer's P5) and its phase-block switch.
inline constexpr int kSize = 72;
inline constexpr int kPhaseBlock = 1;

static_assert(kEnvelope + kEnvelopeBands == kVoiced);
static_assert(kF0 == kSize - 1, "the stream writes f0 into the last element when the phase block is on");

}  // namespace morvanta::frame
