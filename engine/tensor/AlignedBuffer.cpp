#include "engine/tensor/AlignedBuffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace morvanta {
namespace {

std::atomic<const AlignedAllocHooks*> installedHooks{nullptr};

}  // namespace

void setAlignedAllocHooks(const AlignedAllocHooks* hooks) noexcept {
  installedHooks.store(hooks, std::memory_order_release);
}

std::size_t alignedLength(std::size_t alignment, std::size_t length) noexcept {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return 0;
  if (length > std::numeric_limits<std::size_t>::max() - (alignment - 1)) return 0;
  return (length + alignment - 1) & ~(alignment - 1);
}

void* alignedAlloc(std::size_t alignment, std::size_t length) noexcept {
  if (length == 0) return nullptr;
  const std::size_t rounded = alignedLength(alignment, length);
  if (rounded == 0) return nullptr;
  if (const AlignedAllocHooks* hooks = installedHooks.load(std::memory_order_acquire))
    return hooks->allocate(alignment, rounded);
  // posix_memalign wants at least pointer alignment.
  const std::size_t effective = alignment < sizeof(void*) ? sizeof(void*) : alignment;
  void* block = nullptr;
  if (posix_memalign(&block, effective, rounded) != 0) return nullptr;
  return block;
}

void alignedFree(void* block) noexcept {
  if (block == nullptr) return;
  if (const AlignedAllocHooks* hooks = installedHooks.load(std::memory_order_acquire))
    if (hooks->release(block)) return;
  std::free(block);
}

}  // namespace morvanta
