// Ray queries allocate nothing: this test program counts every call of the
// global operator new.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "SegmentScenes.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace morvanta {
namespace {

TEST(SegmentQuery, AllocatesNothing) {
  std::mt19937 random(99);
  const std::vector<test::Segment> segments = test::randomSegments(random, 10000);
  const SegmentIndex index(segments);
  std::uniform_real_distribution<float> place(-2.5f, 2.5f), angle(-3.1416f, 3.1416f);
  std::vector<std::pair<test::P, test::P>> rays;
  for (int i = 0; i < 2000; ++i) {
    const float a = angle(random);
    rays.push_back({{place(random), place(random)}, {std::cos(a), std::sin(a)}});
  }
  rays.push_back({{0, 0}, {1, 0}});
  rays.push_back({{0, 0}, {0, -1}});

  const long before = allocations.load();
  long tested = 0;
  for (const auto& [o, d] : rays) {
    SegmentIndex::RayHits hits;
    tested += index.query(o, d, test::owner(3), hits);
  }
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_GT(tested, 0);

  // The counter does count.
  auto* probe = new int(1);
  EXPECT_EQ(allocations.load() - before, 1);
  delete probe;
}

}  // namespace
}  // namespace morvanta
