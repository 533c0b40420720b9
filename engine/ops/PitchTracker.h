#pragma once

#include <cstdint>
#include <vector>

namespace morvanta {

// One analysed frame of a pitch tracker: the pitch value (the natural
// logarithm of a frequency in hertz when `logarithmic` is 1) and whether the
// frame is voiced. A consumer converts f to the note 69 + 17.31234 ln(f / 440).
struct PitchFrame {
  float value = 0.0f;
  std::uint8_t logarithmic = 1;
  std::uint8_t voiced = 0;
};

// A streaming pitch tracker: given blocks of samples, it appends one record
// per analysed frame, in input order, to `records` (never removing any).
// Records grow by reserve, so a caller that reserves room ahead keeps the
// audio thread free of allocation.
class PitchTracker {
 public:
  virtual ~PitchTracker() = default;
  // A new stream: queued frames are dropped and decoding starts afresh.
  virtual void reset() = 0;
  virtual void process(std::vector<PitchFrame>& records, const float* samples, int count, bool endOfStream) = 0;
};

}  // namespace morvanta
