#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/modules/TensorList.h"

namespace morvanta {

// A first-in first-out queue of owned frames of one size, for the streaming
// layers that keep a window of past frames. Frames are recycled through a
// bounded free list and the queue is a ring that only grows, so a steady
// stream allocates nothing after the first blocks.
class FrameQueue {
 public:
  // Frames of `frameSize` elements; at most `poolCapacity` released frames
  // are kept for reuse.
  explicit FrameQueue(int frameSize = 0, int poolCapacity = 128);

  // Empties the queue and the pool and switches to frames of `frameSize`.
  void configure(int frameSize);

  // Appends a frame (recycled or new; contents unspecified) and returns it.
  VectorTensor& push(ComputeBackend* backend);
  // Appends a frame of zeros.
  void pushZero(ComputeBackend* backend);
  // Appends a copy of `frame`, which must have frameSize() elements.
  void pushCopy(const VectorTensor& frame, ComputeBackend* backend);
  // Releases the `count` oldest frames into the pool.
  void popFront(std::size_t count);
  // Releases every frame.
  void clear();

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  int frameSize() const { return frameSize_; }
  // Frame `i` counted from the oldest.
  VectorTensor& operator[](std::size_t i);
  const VectorTensor& operator[](std::size_t i) const;
  // The queued frames, oldest first, as a pointer table for batched kernels.
  const std::vector<const VectorTensor*>& pointers();

 private:
  std::size_t slot(std::size_t i) const { return (head_ + i) % ring_.size(); }

  std::vector<std::unique_ptr<VectorTensor>> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  int frameSize_;
  int poolCapacity_;
  std::unique_ptr<TensorFreeList> pool_;
  std::vector<const VectorTensor*> pointers_;
};

}  // namespace morvanta
