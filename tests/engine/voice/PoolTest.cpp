/*
 * Exercises the lending and return of pooled float buffers and pooled tensors through their
 * handles. State is read from masks in which a set bit is a free slot, and from the slot index of
 * a lent object, so the tests pin down which slot moves and not merely that one does. A pool with
 * no free slot still lends, but the object belongs to no slot and is counted as overflow. Each
 * pool is declared before the handles taken from it, so that the handles are destroyed first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/TensorPool.h"

namespace morvanta {
namespace {

TEST(BufferPoolTest, LendsTheLowestFreeSlotFirst) {
  auto pool = makeBufferPool(256);
  std::vector<PooledBuffer> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(acquireBuffer(*pool));
    EXPECT_EQ(pool->slotIndex(held.back().get()), i);
    EXPECT_EQ(held.back()->size(), 256u);
  }
  releaseBuffer(held[1]);
  EXPECT_TRUE(held[1].empty());
  PooledBuffer again = acquireBuffer(*pool);
  EXPECT_EQ(pool->slotIndex(again.get()), 1);
  // Slots 0 to 3 are out again, so the low four bits are clear and the other 60 set.
  EXPECT_EQ(pool->freeMask(), ~std::uint64_t{0} << 4);
}

TEST(BufferPoolTest, ExhaustedPoolLendsOwnZeroedVectors) {
  auto pool = makeBufferPool(256);
  std::vector<PooledBuffer> held;
  for (int i = 0; i < BufferPool::kSlotCount; ++i) {
    held.push_back(acquireBuffer(*pool));
    // Dirty values in every slot make the zero check on the extra buffer meaningful.
    held.back()->assign(256, 7.0f);
  }
  EXPECT_EQ(pool->freeMask(), 0u);
  PooledBuffer extra = acquireBuffer(*pool);
  ASSERT_FALSE(extra.empty());
  EXPECT_FALSE(extra.pooled());
  EXPECT_EQ(pool->slotIndex(extra.get()), -1);
  EXPECT_EQ(*extra, std::vector<float>(256, 0.0f));
  EXPECT_EQ(pool->overflowCount(), 1);
  releaseBuffer(extra);
  EXPECT_TRUE(extra.empty());
  // A bit set here would offer a slot that `held` still owns.
  EXPECT_EQ(pool->freeMask(), 0u);
  // No explicit release: destroying the handles is enough to return the slots.
  held.clear();
  EXPECT_EQ(pool->freeMask(), ~std::uint64_t{0});
}

TEST(BufferPoolTest, ReturnedBuffersComeBackAtTheBlockLengthWithTheirValues) {
  struct Case {
    int newLength;
  };
  // One borrower grows the 256-value block and one shrinks it. From 300 values the last 44 are
  // cut; from 100 the values 1 to 100 stay and 156 zeros follow.
  for (const Case c : {Case{300}, Case{100}}) {
    SCOPED_TRACE(c.newLength);
    auto pool = makeBufferPool(256);
    {
      PooledBuffer b = acquireBuffer(*pool);
      b->resize(static_cast<std::size_t>(c.newLength));
      for (int i = 0; i < c.newLength; ++i) (*b)[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    }
    PooledBuffer b = acquireBuffer(*pool);
    // The same slot must come back, or the value checks would look at storage the first borrower
    // never touched.
    EXPECT_EQ(pool->slotIndex(b.get()), 0);
    ASSERT_EQ(b->size(), 256u);
    for (int i = 0; i < 256; ++i) {
      const float expected = i < c.newLength ? static_cast<float>(i + 1) : 0.0f;
      ASSERT_EQ((*b)[static_cast<std::size_t>(i)], expected) << i;
    }
  }
}

TEST(BufferPoolTest, ReleasingTwiceOrEmptyHandlesChangesNothing) {
  auto pool = makeBufferPool(8);
  PooledBuffer empty;
  releaseBuffer(empty);
  EXPECT_TRUE(empty.empty());
  PooledBuffer a = acquireBuffer(*pool);
  PooledBuffer b = acquireBuffer(*pool);
  releaseBuffer(a);
  // Slot 0 is free and slot 1 is out, so only bit 1 is clear.
  const std::uint64_t mask = pool->freeMask();
  releaseBuffer(a);
  EXPECT_EQ(pool->freeMask(), mask);
  // A move leaves the source empty; only the target gives the slot back.
  PooledBuffer moved = std::move(b);
  EXPECT_TRUE(b.empty());
  releaseBuffer(b);
  EXPECT_EQ(pool->freeMask(), mask);
  releaseBuffer(moved);
  EXPECT_EQ(pool->freeMask(), ~std::uint64_t{0});
}

TEST(BufferPoolTest, ReleaseRangeReturnsTheTailAndKeepsTheFlag) {
  auto pool = makeBufferPool(16);
  BufferList list;
  for (int i = 0; i < 5; ++i) list.buffers.push_back(acquireBuffer(*pool));
  list.endOfStream = true;
  releaseBufferRange(list, 3);
  EXPECT_EQ(list.size(), 3u);
  // The range starts at index 3: slots 3 and 4 come back, 0 to 2 stay lent.
  EXPECT_EQ(pool->freeMask(), ~std::uint64_t{0} << 3);
  releaseBufferRange(list, 0);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.endOfStream);
  EXPECT_EQ(pool->freeMask(), ~std::uint64_t{0});
}

TEST(TensorPoolTest, LendsSlot64OnlyAfterTheFirstWordIsOut) {
  PortableBackend backend;
  auto pool = makeTensorPool(&backend, 12);
  std::vector<PooledTensor> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(acquireTensor(*pool));
    ASSERT_EQ(pool->slotIndex(held.back().get()), i);
  }
  EXPECT_EQ(pool->freeMask(0), 0u);
  EXPECT_EQ(pool->freeMask(1), ~std::uint64_t{0});
  held.push_back(acquireTensor(*pool));
  EXPECT_EQ(pool->slotIndex(held.back().get()), 64);
  EXPECT_EQ((*held.back())->size(), 12);
  // Slot 5 lies in the first mask word, so it must be preferred to slot 65 in the second.
  releaseTensor(held[5]);
  PooledTensor again = acquireTensor(*pool);
  EXPECT_EQ(pool->slotIndex(again.get()), 5);
}

TEST(TensorPoolTest, ExhaustedPoolLendsTensorsOfItsOwn) {
  PortableBackend backend;
  auto pool = makeTensorPool(&backend, 3);
  std::vector<PooledTensor> held;
  for (int i = 0; i < TensorPool::kSlotCount; ++i) held.push_back(acquireTensor(*pool));
  PooledTensor extra = acquireTensor(*pool);
  EXPECT_FALSE(extra.pooled());
  EXPECT_EQ((*extra)->size(), 3);
  EXPECT_EQ(pool->overflowCount(), 1);
  releaseTensor(extra);
  for (int w = 0; w < TensorPool::kWordCount; ++w) EXPECT_EQ(pool->freeMask(w), 0u);
  held.clear();
  for (int w = 0; w < TensorPool::kWordCount; ++w) EXPECT_EQ(pool->freeMask(w), ~std::uint64_t{0});
}

}  // namespace
}  // namespace morvanta
