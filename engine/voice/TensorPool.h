#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/tensor/VectorTensor.h"
#include "engine/voice/PoolHandle.h"

namespace morvanta {

class ComputeBackend;
class TensorPool;
// A slot of the pool (a tensor owner inside it), or a holder of its own.
using PooledTensor = PoolHandle<TensorPool, std::unique_ptr<VectorTensor>>;

// 1024 tensors of one size made by a model's back end, lent lowest slot
// first, with the same design as BufferPool (see BufferPool.h). The tensors
// are made without zero-fill and are never cleared by the pool.
class TensorPool {
 public:
  static constexpr int kWordCount = 16;
  static constexpr int kSlotCount = 64 * kWordCount;
  using Factory = std::function<std::unique_ptr<VectorTensor>()>;

  // Fills the 1024 slots by calling `factory`, slot 0 first.
  explicit TensorPool(Factory factory);
  TensorPool(const TensorPool&) = delete;
  TensorPool& operator=(const TensorPool&) = delete;
  // Destroys the slots from the last to the first.
  ~TensorPool();

  // Bit b of word w set: slot 64 w + b is free.
  std::uint64_t freeMask(int word) const { return freeMask_[static_cast<std::size_t>(word)]; }
  // The slot index of a pooled tensor owner, or -1.
  int slotIndex(const std::unique_ptr<VectorTensor>* slot) const;
  std::int64_t overflowCount() const { return overflows_; }

  PooledTensor acquire();
  void giveBack(std::unique_ptr<VectorTensor>* slot);

 private:
  std::array<std::uint64_t, kWordCount> freeMask_;
  std::int64_t overflows_ = 0;
  std::array<std::unique_ptr<VectorTensor>, kSlotCount> slots_;
  Factory factory_;
};

// A pool of tensors of `size` elements from `backend` (not owned, outlives
// the pool).
std::shared_ptr<TensorPool> makeTensorPool(ComputeBackend* backend, int size);

inline PooledTensor acquireTensor(TensorPool& pool) { return pool.acquire(); }
inline void releaseTensor(PooledTensor& handle) { handle.release(); }

}  // namespace morvanta
