#include "engine/voice/FloatFrameInterpolator.h"

#include <algorithm>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

float interpolationWeight(int j, int factor) {
  const float h = factor % 2 == 0 ? 0.5f : 0.0f;
  return (static_cast<float>(j) + h) / static_cast<float>(factor);
}

void interpolateFrame(float* out, const float* previous, const float* current, int width, float t) {
  for (int k = 0; k < width; ++k) out[k] = (current[k] - previous[k]) * t + previous[k];
}

FloatFrameInterpolator::FloatFrameInterpolator(int frameWidth, int factor)
    : previous_(static_cast<std::size_t>(std::max(frameWidth, 0)), 0.0f), factor_(factor), frameWidth_(frameWidth) {
  ENGINE_CHECK(frameWidth >= 0, "a negative frame width");
  ENGINE_CHECK(factor >= 1, "an interpolation factor below 1");
}

void FloatFrameInterpolator::reset() {
  framesSeen_ = 0;
  done_ = false;
}

void FloatFrameInterpolator::appendFrames(std::vector<float>& output, const float* frames, int frameCount,
                                          bool endOfStream) {
  ENGINE_CHECK(!done_, "frames pushed into an interpolator after the end of the stream");
  ENGINE_CHECK(frameCount >= 0, "a negative frame count");
  done_ = endOfStream;
  if (frameCount == 0 && framesSeen_ == 0) return;
  const int head = factor_ / 2;
  const int tail = factor_ - head;
  long long count = static_cast<long long>(frameCount) * factor_;
  if (framesSeen_ == 0) count -= tail;
  if (endOfStream) count += tail;
  const std::size_t width = static_cast<std::size_t>(frameWidth_);
  const std::size_t start = output.size();
  const std::size_t needed = start + static_cast<std::size_t>(count) * width;
  // Geometric growth, so a list appended to call after call is not
  // reallocated on every call.
  if (needed > output.capacity()) output.reserve(std::max(needed, 2 * output.capacity()));
  // Appending with resize keeps this free of allocation within the reserve.
  auto append = [&output, width]() {
    output.resize(output.size() + width);
    return output.data() + output.size() - width;
  };
  float* previous = previous_.data();
  for (int i = 0; i < frameCount; ++i) {
    const float* current = frames + static_cast<std::size_t>(i) * width;
    if (framesSeen_ > 0) {
      for (int j = 0; j < factor_; ++j)
        interpolateFrame(append(), previous, current, frameWidth_, interpolationWeight(j, factor_));
      std::copy_n(current, width, previous);
    } else {
      std::copy_n(current, width, previous);
      for (int j = 0; j < head; ++j) std::copy_n(current, width, append());
    }
    ++framesSeen_;
  }
  if (endOfStream) {
    for (int j = 0; j < tail; ++j) std::copy_n(previous, width, append());
  }
  ENGINE_CHECK(output.size() - start == static_cast<std::size_t>(count) * width, "interpolator output count mismatch");
}

}  // namespace morvanta
