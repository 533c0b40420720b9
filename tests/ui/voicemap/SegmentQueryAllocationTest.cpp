// Ray queries allocate nothing: this test program counts every call of the
// global operator new (support/AllocationCounter.cpp).

#include <gtest/gtest.h>

#include <random>

#include "SegmentScenes.h"
#include "support/AllocationCounter.h"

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

  const long before = test::allocationCount();
  long tested = 0;
  for (const auto& [o, d] : rays) {
    SegmentIndex::RayHits hits;
    tested += index.query(o, d, test::owner(3), hits);
  }
  EXPECT_EQ(test::allocationCount() - before, 0);
  EXPECT_GT(tested, 0);

  // The counter does count.
  auto* probe = new int(1);
  EXPECT_EQ(test::allocationCount() - before, 1);
  delete probe;
}

}  // namespace
}  // namespace morvanta
