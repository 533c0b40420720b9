#pragma once

// The signal arithmetic of a processing chain, apart from its thread: the
// 60 Hz input high-pass, the levelling of the voice before the engine and
// its undoing after it, the output gate, the pitch shift applied to the
// analysed pitch and the running input averages, and the chain's latency.
//
// Levelling: the engine hears the voice at a steady level. A slow peak
// follower of the input drives a level estimate (moved on voiced frames
// only); the gain min(0.5 / estimate, 3) is approached by 1 % per sample,
// and every gain handed to the engine is remembered, so the engine's output
// sample that corresponds to it is divided by that same gain. The output
// gate opens above a peak of 0.02 and closes below 0.01.

#include <array>
#include <cstddef>
#include <vector>

namespace morvanta {

// Coefficients (b0, b1, b2, a1, a2; a0 = 1) of the three second-order
// sections of the 6th-order Butterworth high-pass at 60 Hz for `rate`, in
// single precision, section i with Q = 1 / (2 cos((2i + 1) pi / 12)).
using BiquadCoefficients = std::array<float, 5>;
std::array<BiquadCoefficients, 3> inputHighPassSections(double rate);

// The chain's delay in host samples: the input stage's latency plus the
// output stage's latency and the engine's priming count less the dropped
// first output, converted from 48000 Hz to `hostRate`.
int chainLatency(int inStageLatency, int outStageLatency, int primingCount, int droppedFirstOutput, double hostRate);

// A pitch value in Hz (or its natural log when `logarithmic`) shifted by
// `semitones`; `note` receives the shifted note number. A value that is not
// a positive finite frequency answers false and changes nothing.
bool shiftPitch(float& value, bool& logarithmic, double semitones, double& note);

// Moves the running input averages (voicing share, note) toward a frame.
void updateInputAverages(double& voicing, double& note, bool voiced, double frameNote);

class ChainLevelling {
 public:
  static constexpr float kMaxGain = 3.0f;
  static constexpr float kTargetLevel = 0.5f;
  static constexpr float kInputRelease = 0.00001f;
  static constexpr float kLevelRate = 0.01f;
  static constexpr float kOutputRelease = 0.0001f;

  // Room for `historyCapacity` gains not yet matched by engine output.
  explicit ChainLevelling(std::size_t historyCapacity = 1 << 17);

  // Levels `count` samples in place, remembering each gain.
  void levelInput(float* samples, int count);
  // A voiced pitch frame: the level estimate follows the input peak.
  void noteVoicedFrame();
  // One engine output sample: divided by its remembered gain (or, when the
  // engine gave more than it was given, by the last gain applied) and gated.
  float restoreOutput(float sample);

  float inputPeak() const { return inputPeak_; }
  float outputPeak() const { return outputPeak_; }
  float inputLevel() const { return inputLevel_; }
  float levelGain() const { return levelGain_; }
  float gate() const { return gate_; }
  std::size_t pendingGains() const { return count_; }

 private:
  float inputPeak_ = 0.0f;
  float outputPeak_ = 0.0f;
  float inputLevel_ = 0.8f;
  float levelGain_ = 1.0f;
  float gate_ = 1.0f;
  // The gains handed to the engine, oldest first, as a ring; when it is full
  // the oldest is forgotten.
  std::vector<float> history_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace morvanta
