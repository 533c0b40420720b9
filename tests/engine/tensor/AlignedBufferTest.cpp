/*
 * Checks that aligned allocation hands out blocks on the requested boundary, padded to a whole
 * multiple of it, and returns null for requests it cannot meet.
 */
#include "engine/tensor/AlignedBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace morvanta {
namespace {

TEST(AlignedBuffer, SmallLengthIsRoundedUpToTheAlignment) {
  void* block = alignedAlloc(64, 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
  std::memset(block, 0xab, 64);  // all 64 bytes are usable (ASan checks)
  alignedFree(block);
}

TEST(AlignedBuffer, RefusesWhatItCannotServe) {
  EXPECT_EQ(alignedAlloc(32, 0), nullptr);
  // Rounding this length up to a multiple of 64 would pass the largest size_t, so the request has
  // to fail rather than wrap to a tiny block.
  EXPECT_EQ(alignedAlloc(64, std::numeric_limits<std::size_t>::max() - 10), nullptr);
  EXPECT_EQ(alignedAlloc(48, 16), nullptr);  // not a power of two
  alignedFree(nullptr);
}

TEST(AlignedBuffer, AlignedLength) {
  EXPECT_EQ(alignedLength(64, 1), 64u);
  EXPECT_EQ(alignedLength(64, 64), 64u);
  EXPECT_EQ(alignedLength(32, 33), 64u);
  EXPECT_EQ(alignedLength(64, std::numeric_limits<std::size_t>::max()), 0u);
}

}  // namespace
}  // namespace morvanta
