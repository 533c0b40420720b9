/*
 * Keeps frames in order in a ring of owned pointers, with head_ marking the oldest and count_ the
 * number queued. push moves a frame from the free list into the slot after the newest, and
 * popFront offers the oldest back to that list. A reference from push or operator[] holds while
 * its frame stays queued, even when the ring grows, because growth moves the pointers and not the
 * frames.
 */
#include "engine/modules/FrameQueue.h"

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

FrameQueue::FrameQueue(int frameSize, int poolCapacity) : frameSize_(frameSize), poolCapacity_(poolCapacity) {
  configure(frameSize);
}

void FrameQueue::configure(int frameSize) {
  // Must precede the new pool, since queued frames go back to the old one. During construction the
  // count is 0, so the pool that does not exist yet is not touched.
  clear();
  frameSize_ = frameSize;
  pool_ = std::make_unique<TensorFreeList>(frameSize, poolCapacity_, poolCapacity_);
}

VectorTensor& FrameQueue::push(ComputeBackend* backend) {
  // Also true on the first push, when the ring has no slots and slot() would divide by zero.
  if (count_ == ring_.size()) {
    // Grow the ring, keeping the frames in order from slot 0.
    std::vector<std::unique_ptr<VectorTensor>> grown(ring_.empty() ? 16 : ring_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(ring_[slot(i)]);
    ring_ = std::move(grown);
    head_ = 0;
  }
  std::unique_ptr<VectorTensor> frame = pool_->take(backend);
  if (frame->size() != frameSize_) frame->resize(frameSize_);
  auto& entry = ring_[slot(count_)];
  entry = std::move(frame);
  ++count_;
  return *entry;
}

void FrameQueue::pushZero(ComputeBackend* backend) { push(backend).zero(); }

void FrameQueue::pushCopy(const VectorTensor& frame, ComputeBackend* backend) {
  ENGINE_CHECK(frame.size() == frameSize_, "frame width does not fit the layer");
  frame.copyTo(push(backend));
}

void FrameQueue::popFront(std::size_t count) {
  ENGINE_CHECK(count <= count_, "releasing more frames than are queued");
  for (std::size_t i = 0; i < count; ++i) {
    std::unique_ptr<VectorTensor>& entry = ring_[head_];
    pool_->put(entry);
    entry.reset();  // a frame the full pool refused is destroyed here
    head_ = (head_ + 1) % ring_.size();
  }
  count_ -= count;
  if (count_ == 0) head_ = 0;
}

void FrameQueue::clear() {
  if (count_ > 0) popFront(count_);
}

VectorTensor& FrameQueue::operator[](std::size_t i) {
  ENGINE_CHECK(i < count_, "frame index out of range");
  return *ring_[slot(i)];
}

const VectorTensor& FrameQueue::operator[](std::size_t i) const {
  ENGINE_CHECK(i < count_, "frame index out of range");
  return *ring_[slot(i)];
}

const std::vector<const VectorTensor*>& FrameQueue::pointers() {
  // The table is a member rebuilt on each call, so it has to be fetched again after a push or pop.
  pointers_.resize(count_);
  for (std::size_t i = 0; i < count_; ++i) pointers_[i] = ring_[slot(i)].get();
  return pointers_;
}

}  // namespace morvanta
