#pragma once

namespace morvanta {

// Pitch quantiles of a recording over its voiced frames, in MIDI note numbers
// (69 is 440 Hz): "q10", "q25", "q50", "q75", "q90".
struct PitchStats {
  float q10 = 0.0f;
  float q25 = 0.0f;
  float q50 = 0.0f;
  float q75 = 0.0f;
  float q90 = 0.0f;

  bool operator==(const PitchStats&) const = default;
};

}  // namespace morvanta
