#pragma once

#include <cstddef>

namespace morvanta {

// Returns a block whose address is a multiple of `alignment` (a power of two)
// with `length` rounded up to a multiple of `alignment` usable bytes. Returns
// null for a zero length, a length whose rounding would overflow, an alignment
// that is not a power of two, or when memory is exhausted. Never throws.
void* alignedAlloc(std::size_t alignment, std::size_t length) noexcept;

// Releases a block from alignedAlloc; null is ignored.
void alignedFree(void* block) noexcept;

// Rounds `length` up to a multiple of `alignment` (a power of two); returns 0
// when the result would not fit in size_t.
std::size_t alignedLength(std::size_t alignment, std::size_t length) noexcept;

// A replacement allocator for tests (e.g. one that puts each block's end
// against a protected page). While installed, alignedAlloc asks `allocate`
// for every block (alignment and rounded length as above; null on failure)
// and alignedFree offers every block to `release` first, which answers
// whether the block was its own. Install it before and remove it after the
// blocks it serves live; null removes it.
struct AlignedAllocHooks {
  void* (*allocate)(std::size_t alignment, std::size_t roundedLength);
  bool (*release)(void* block);
};
void setAlignedAllocHooks(const AlignedAllocHooks* hooks) noexcept;

}  // namespace morvanta
