#pragma once

#include <cstddef>
#include <vector>

namespace morvanta {

// A FIFO of float frames of one width, stored in one block that only grows:
// the free list of the time-varying filters' coefficient and tap frames. It
// allocates only when it holds more frames than ever before (or than
// reserve() asked for), so a queue of bounded length allocates nothing once
// warmed up. Frame contents are not cleared on push.
class FrameRing {
 public:
  explicit FrameRing(int width = 0);

  // Empties the ring and sets the frame width (keeping the storage where it
  // is large enough).
  void setWidth(int width);
  void reserve(std::size_t frames);

  int width() const { return width_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t capacity() const { return capacity_; }

  // A new frame at the back; its contents are whatever the slot held.
  float* push_back();
  float* operator[](std::size_t i);
  float* back() { return (*this)[count_ - 1]; }
  void pop_front(std::size_t n = 1);
  void clear() { head_ = count_ = 0; }

 private:
  void regrow(std::size_t frames);

  std::vector<float> values_;
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  int width_ = 0;
};

}  // namespace morvanta
