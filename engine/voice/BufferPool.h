#pragma once

// Buffer and tensor pools
// -----------------------
// The streaming stages pass audio frames and spectra as blocks of floats of
// one fixed length. Every block comes from a pool filled once, when it was
// made, and goes back when its last user releases it, so the per-frame path
// allocates nothing. A block travels as a move-only handle (PooledBuffer,
// PooledTensor) from list to list and is never copied.
//
// A BufferPool holds exactly 64 float vectors and a 64-bit free mask; the
// lowest free slot is always lent first. An exhausted pool neither fails nor
// grows: the caller gets a vector of its own, which release destroys; such
// overflows are counted so that tests and diagnostics can see a pool that is
// too small. Acquisition never clears: a returned vector is only resized
// back to the block length, and every user that needs zeros clears it.
//
// Pools take no locks: one thread uses a pool and its handles at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/voice/PoolHandle.h"

namespace morvanta {

class BufferPool;
using PooledBuffer = PoolHandle<BufferPool, std::vector<float>>;

class BufferPool {
 public:
  static constexpr int kSlotCount = 64;
  using Factory = std::function<std::vector<float>()>;
  using Recycler = std::function<void(std::vector<float>&)>;

  // Fills the 64 slots by calling `factory` in slot order.
  BufferPool(Factory factory, Recycler recycler);
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // Bit i set: slot i is free.
  std::uint64_t freeMask() const { return freeMask_; }
  // The slot index of a pooled vector, or -1 for a vector that is not a slot.
  int slotIndex(const std::vector<float>* vector) const;
  // Acquisitions that found the pool exhausted, since construction.
  std::int64_t overflowCount() const { return overflows_; }

  PooledBuffer acquire();
  // Called by a handle's release: recycles the slot and marks it free.
  void giveBack(std::vector<float>* slot);

 private:
  std::uint64_t freeMask_ = ~std::uint64_t{0};
  std::int64_t overflows_ = 0;
  // Declared before the function objects so that these are destroyed first.
  std::array<std::vector<float>, kSlotCount> slots_;
  Factory factory_;
  Recycler recycler_;
};

// A pool of vectors of `blockLength` zeros, whose recycler resizes a
// returned vector back to `blockLength` (keeping the values that remain).
std::shared_ptr<BufferPool> makeBufferPool(int blockLength);

inline PooledBuffer acquireBuffer(BufferPool& pool) { return pool.acquire(); }
// Returns the vector to its pool or destroys an own one; leaves the handle
// empty. An empty handle is accepted.
inline void releaseBuffer(PooledBuffer& handle) { handle.release(); }

// Frames or spectra passing between the stream stages, and the end-of-stream
// mark of the batch they belong to.
struct BufferList {
  std::vector<PooledBuffer> buffers;
  bool endOfStream = false;

  std::size_t size() const { return buffers.size(); }
  bool empty() const { return buffers.empty(); }
  PooledBuffer& operator[](std::size_t i) { return buffers[i]; }
  const PooledBuffer& operator[](std::size_t i) const { return buffers[i]; }
};

// Releases the handles from the last one back to `position` (last first) and
// shortens the list to end there. The end-of-stream mark is left as it is.
void releaseBufferRange(BufferList& list, std::size_t position);
// releaseBufferRange from the first position.
inline void releaseBuffers(BufferList& list) { releaseBufferRange(list, 0); }

}  // namespace morvanta
