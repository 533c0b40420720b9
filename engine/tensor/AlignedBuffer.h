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

}  // namespace morvanta
