/*
 * Keeps frames of one width in a circular block: head_ is the slot of the oldest frame, and frame
 * i sits at slot (head_ + i) % capacity_. Pushing into a full ring, or reserving beyond the
 * capacity, moves the frames to a new block in order from slot 0, so pointers handed out earlier
 * then dangle.
 */
#include "engine/voice/FrameRing.h"

#include <algorithm>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

FrameRing::FrameRing(int width) { setWidth(width); }

void FrameRing::setWidth(int width) {
  ENGINE_CHECK(width >= 0, "a negative frame width");
  clear();
  width_ = width;
  // Capacity counts whole frames: 100 stored floats give 14 frames of width 7, with 2 floats idle.
  capacity_ = width == 0 ? 0 : values_.size() / static_cast<std::size_t>(width);
}

void FrameRing::reserve(std::size_t frames) {
  if (frames > capacity_) regrow(frames);
}

float* FrameRing::push_back() {
  if (count_ == capacity_) regrow(capacity_ == 0 ? 8 : 2 * capacity_);
  ++count_;
  return back();
}

float* FrameRing::operator[](std::size_t i) {
  ENGINE_CHECK(i < count_, "frame index out of range");
  return values_.data() + ((head_ + i) % capacity_) * static_cast<std::size_t>(width_);
}

void FrameRing::pop_front(std::size_t n) {
  ENGINE_CHECK(n <= count_, "pop past the end of the ring");
  if (n == 0) return;
  head_ = (head_ + n) % capacity_;
  count_ -= n;
}

void FrameRing::regrow(std::size_t frames) {
  const auto width = static_cast<std::size_t>(width_);
  std::vector<float> grown(std::max<std::size_t>(frames, 1) * std::max<std::size_t>(width, 1));
  for (std::size_t i = 0; i < count_; ++i) {
    const float* from = values_.data() + ((head_ + i) % capacity_) * width;
    std::copy_n(from, width, grown.data() + i * width);
  }
  values_ = std::move(grown);
  capacity_ = std::max<std::size_t>(frames, 1);
  head_ = 0;
}

}  // namespace morvanta
