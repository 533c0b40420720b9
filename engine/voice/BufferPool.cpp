/*
 * Lends float vectors from a fixed set of slots and tracks the free ones in a bit mask. Acquiring
 * clears a slot's bit and giving back sets it again, after the recycler has restored the vector.
 * When no bit is left, the caller gets a separate vector.
 */
#include "engine/voice/BufferPool.h"

#include <bit>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

BufferPool::BufferPool(Factory factory, Recycler recycler)
    : factory_(std::move(factory)), recycler_(std::move(recycler)) {
  for (auto& slot : slots_) slot = factory_();
}

int BufferPool::slotIndex(const std::vector<float>* vector) const {
  const std::vector<float>* first = slots_.data();
  if (vector < first || vector >= first + kSlotCount) return -1;
  return static_cast<int>(vector - first);
}

PooledBuffer BufferPool::acquire() {
  if (freeMask_ != 0) {
    const int i = std::countr_zero(freeMask_);
    // With slots 1 and 2 free the mask ends in 110; slot 1 is lent and the mask then ends in 100.
    freeMask_ &= ~(std::uint64_t{1} << i);
    return PooledBuffer(&slots_[static_cast<std::size_t>(i)], this);
  }
  ++overflows_;
  // The null pool marks a vector of the handle's own, which never comes back through giveBack.
  return PooledBuffer(new std::vector<float>(factory_()), nullptr);
}

void BufferPool::giveBack(std::vector<float>* slot) {
  const int i = slotIndex(slot);
  ENGINE_CHECK(i >= 0, "a buffer handed back to a pool that did not lend it");
  recycler_(*slot);
  freeMask_ |= std::uint64_t{1} << i;
}

std::shared_ptr<BufferPool> makeBufferPool(int blockLength) {
  ENGINE_CHECK(blockLength >= 0, "negative block length");
  const auto length = static_cast<std::size_t>(blockLength);
  return std::make_shared<BufferPool>([length] { return std::vector<float>(length, 0.0f); },
                                      [length](std::vector<float>& v) { v.resize(length, 0.0f); });
}

void releaseBufferRange(BufferList& list, std::size_t position) {
  ENGINE_CHECK(position <= list.buffers.size(), "release position past the end of the list");
  for (std::size_t i = list.buffers.size(); i > position; --i) list.buffers[i - 1].release();
  list.buffers.erase(list.buffers.begin() + static_cast<std::ptrdiff_t>(position), list.buffers.end());
}

}  // namespace morvanta
