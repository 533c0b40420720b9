#pragma once

#include <cstdint>
#include <vector>

namespace morvanta {

// FrameInterpolator's rule (see FrameInterpolator.h) for frames of a fixed
// width stored as plain floats, appended to a float list.
class FloatFrameInterpolator {
 public:
  // `frameWidth` below 0 or `factor` below 1 ends the process.
  FloatFrameInterpolator(int frameWidth, int factor);

  void reset();
  // Appends the output frames of `frameCount` frames of frameWidth() floats
  // each (consecutive in `frames`) to `output`. A call after the end of the
  // stream ends the process. Capacity is reserved for the frames appended,
  // so a list whose capacity suffices is not reallocated.
  void appendFrames(std::vector<float>& output, const float* frames, int frameCount, bool endOfStream);

  int factor() const { return factor_; }
  int frameWidth() const { return frameWidth_; }
  std::uint64_t framesSeen() const { return framesSeen_; }
  bool done() const { return done_; }

 private:
  std::vector<float> previous_;
  std::uint64_t framesSeen_ = 0;
  int factor_;
  int frameWidth_;
  bool done_ = false;
};

// Output j of `factor` between two frames: t = (j + h) / factor, h = 1/2 for
// an even factor and 0 for an odd one.
float interpolationWeight(int j, int factor);
// out[k] = (current[k] - previous[k]) t + previous[k] for k < width.
void interpolateFrame(float* out, const float* previous, const float* current, int width, float t);

}  // namespace morvanta
