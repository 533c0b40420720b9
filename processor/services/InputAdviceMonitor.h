#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace morvanta {

class VoiceMapStateNode;

// Advice codes for the editor's suggestions.
enum AdviceCode : int {
  adviceInputTooLow = 0,   // the input pitch is mostly well below every imported voice's range
  adviceInputTooHigh = 1,  // ... well above
  adviceLowLevel = 2,      // the voiced input level stays low
  adviceGlitches = 4,      // repeated output underruns while singing
};

// What the monitor reads each tick. Millisecond stamps are the 32-bit
// millisecond counter; "none" means never (no underrun yet, no chain built).
struct AdviceInputs {
  double voicing = 0.0;  // the document's running share of voiced frames
  double note = 0.0;     // the document's running input pitch, a note number
  float meter = 0.0f;    // the processor's input peak meter
  bool workerRunning = false;
  std::optional<std::uint32_t> lastUnderrunMs;
  std::optional<std::uint32_t> lastRestartMs;
};

// Watches the input while the user sings and, when something stays bad long
// enough, calls the advice handler:
//  - pitch: one entry per voiced tick, -1 / +1 when the note lies more than 4
//    semitones below / above the range (q10..q90) of every sample set, else
//    0; a sum of at least 81 over 180 entries gives code 1, at most -81 code 0;
//  - level: the 171st smallest of the last 180 voiced meter values below
//    0.05 gives code 2;
//  - glitches: one bit per tick while the engine runs (an underrun within
//    the last 25 ms, more than 2 s after a chain build); two separate bursts
//    within 300 ticks while the input is voiced often enough give code 4.
// After pitch or level advice at least 301 ticks pass before the next one
// of those two. Every step of a tick sees the tick count as it stood at the
// tick's start, so glitch and pitch advice can both come in one tick.
//
// Non-finite inputs never count: a non-finite note gives a 0 entry, a set
// with non-finite q10 or q90 is left out, a non-finite meter value is not
// recorded and a non-finite voicing counts as 0. Time differences are taken
// in unsigned 32-bit arithmetic, so the counter's wrap causes no false glitch.
//
// Message thread only.
class InputAdviceMonitor {
 public:
  static constexpr int windowSize = 180;
  static constexpr int glitchWindowSize = 300;
  static constexpr int quietTicks = 301;

  // The handler may be empty: then nothing is called.
  void setHandler(std::function<void(int)> handler) { onAdvice_ = std::move(handler); }

  // One tick, after the probe glide; `now` is the millisecond counter.
  void tick(const AdviceInputs& inputs, const VoiceMapStateNode& state, std::uint32_t now);

  // A processing chain was built: the three windows start again (the tick
  // count stays).
  void chainBuilt();

  double smoothedVoicing() const { return smoothedVoicing_; }
  int adviceTicks() const { return adviceTicks_; }
  std::size_t pitchEntries() const { return pitchWindow_.size(); }
  std::size_t levelEntries() const { return levelWindow_.size(); }
  std::size_t glitchEntries() const { return glitchBits_.size(); }

  // The pitch entry for one voiced tick: -1, +1 or 0 (see above).
  static int pitchEvidence(double note, const VoiceMapStateNode& state);

 private:
  void advise(int code) const;

  std::function<void(int)> onAdvice_;
  std::deque<int> pitchWindow_;
  std::deque<float> levelWindow_;
  std::deque<bool> glitchBits_;
  double smoothedVoicing_ = 0.0;
  int adviceTicks_ = 0;
};

}  // namespace morvanta
