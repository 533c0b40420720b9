#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "runtime/ModelRoot.h"
#include "runtime/ModelRootRegistry.h"

namespace morvanta {
namespace {

// The ids count from the start of the process, so this runs in a fresh copy
// of the test program (the death-test machinery re-runs it for this test
// only) and reports through its exit code.
TEST(ModelRootRegistry, IdsCountFromZeroInConstructionOrderAndAreNeverReused) {
  EXPECT_EXIT(
      {
        auto first = std::make_unique<ModelRoot>();
        const int firstId = first->id();
        first.reset();
        ModelRoot second;
        ModelRoot third;
        std::fprintf(stderr, "ids %d %d %d\n", firstId, second.id(), third.id());
        std::exit(firstId == 0 && second.id() == 1 && third.id() == 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "ids 0 1 2");
}

TEST(ModelRootRegistry, ADestroyedRootLeavesTheListAndTheOthersKeepTheirOrder) {
  auto a = std::make_unique<ModelRoot>();
  auto b = std::make_unique<ModelRoot>();
  auto c = std::make_unique<ModelRoot>();
  auto d = std::make_unique<ModelRoot>();
  const auto ours = [&](const std::vector<const ModelRoot*>& all) {
    std::vector<const ModelRoot*> mine;
    for (const auto* root : all)
      if (root == a.get() || root == b.get() || root == c.get() || root == d.get() || root == nullptr)
        mine.push_back(root);
    return mine;
  };
  EXPECT_EQ(ours(ModelRootRegistry::liveRoots()), (std::vector<const ModelRoot*>{a.get(), b.get(), c.get(), d.get()}));

  const ModelRoot* gone = b.get();
  b.reset();
  const auto after = ModelRootRegistry::liveRoots();
  EXPECT_EQ(std::find(after.begin(), after.end(), gone), after.end());
  EXPECT_EQ(ours(after), (std::vector<const ModelRoot*>{a.get(), c.get(), d.get()}));

  a.reset();
  d.reset();
  EXPECT_EQ(ours(ModelRootRegistry::liveRoots()), (std::vector<const ModelRoot*>{c.get()}));
}

TEST(ModelRootRegistry, EachRootTakesTheNextId) {
  ModelRoot a;
  ModelRoot b;
  EXPECT_EQ(b.id(), a.id() + 1);
  EXPECT_FALSE(a.isUnattached());
}

}  // namespace
}  // namespace morvanta
