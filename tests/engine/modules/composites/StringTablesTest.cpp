/*
 * Checks the nodes that hold string lists, integer lists and the vectors belonging to strings,
 * both through whole specs and through raw parameter blocks. Specs go through ModelLoader, which
 * also binds children; raw blocks go through make, which calls a node factory directly so that
 * sizes and counts no builder would write can be tried. In both cases a null result means the
 * input was refused. The malformed blocks are also checked for memory use, because a count must be
 * tested against the block before anything is allocated for it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modules/CategoryEncoderNode.h"
#include "engine/modules/StringIndexNode.h"
#include "engine/modules/StringVectorNode.h"
#include "engine/modules/TokenTableNode.h"
#include "engine/ops/NodeKeys.h"
#include "support/AllocationCounter.h"
#include "support/ModelFixtures.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using test::ModelFixtures;
using test::ModelLoader;

// Copies the bytes into 32-bit words so that the factory gets an aligned block, but passes the
// true byte count: a 3-byte block sits in one word and is still announced as 3. The extra word
// keeps data() usable for an empty block. The key must be registered, since the result of find is
// dereferenced unchecked.
std::unique_ptr<GraphNode> make(ModelLoader& loader, std::string_view key, const std::vector<std::uint8_t>& block) {
  std::vector<std::uint32_t> words(block.size() / 4 + 1, 0);
  // An empty vector may return a null data pointer, which memcpy does not allow even for a size of
  // zero.
  if (!block.empty()) std::memcpy(words.data(), block.data(), block.size());
  return invokeNodeFactory(*loader.registry().find(NodeTypeKey(key)), words.data(), static_cast<int>(block.size()), {});
}

std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
  ParamWriter p;
  for (std::uint32_t v : values) p.u32(v);
  return p.take();
}

TEST(StringTables, IndexesNumberFromOneAndTheFirstPositionWins) {
  ModelLoader loader;
  auto index = loader.loadAs<StringIndexNode>(build::stringIndex({"red", "green", "red", "blue"}));
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->lookup("red"), 1);
  EXPECT_EQ(index->lookup("green"), 2);
  // The repeated "red" still uses up number 3, so "blue" is 4. Zero is free to mean "not found"
  // because numbering starts at one; the token table below counts from zero and answers -1
  // instead.
  EXPECT_EQ(index->lookup("blue"), 4);
  EXPECT_EQ(index->lookup("grey"), 0);
  auto table = loader.loadAs<TokenTableNode>(build::tokenTableB("t", {"a", "b", "a"}, {"x"}, {"q", "q"}));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->tableName, "t");
  EXPECT_EQ(table->tokenPosition("a"), 0);
  EXPECT_EQ(table->tokenPosition("b"), 1);
  EXPECT_EQ(table->list4Position("q"), 0);
  // "x" is in the table, but in another list, so this also shows that tokenPosition searches the
  // tokens alone.
  EXPECT_EQ(table->tokenPosition("x"), -1);
  // A token table takes no children.
  NodeSpec withChild = build::tokenTableA({}, {}, {});
  withChild.add(build::empty());
  EXPECT_EQ(loader.load(withChild), nullptr);
}

TEST(StringTables, FormsAndEmptyLists) {
  ModelLoader loader;
  auto formA = make(loader, keys::kTokenTableNodeA, words({0, 0, 0}));
  auto* a = dynamic_cast<TokenTableNode*>(formA.get());
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->tokens.empty() && a->list2.empty() && a->list3.empty() && a->list4.empty() && a->tableName.empty());
  EXPECT_EQ(make(loader, keys::kTokenTableNodeA, words({0, 0})), nullptr);
  EXPECT_EQ(make(loader, keys::kTokenTableNodeB, words({0, 0, 0})), nullptr);  // 12 bytes: under 16
  auto formC = make(loader, keys::kTokenTableNodeC, build::tokenTableC("n", {"a"}, {"b"}, {"c"}, {"d"}).params);
  auto* c = dynamic_cast<TokenTableNode*>(formC.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->list3, std::vector<std::string>{"c"});
  EXPECT_NE(make(loader, keys::kStringIndexNode, words({0})), nullptr);
  EXPECT_EQ(make(loader, keys::kStringIndexNode, std::vector<std::uint8_t>(3, 0)), nullptr);
}

TEST(StringTables, BadLengthsAndCountsGiveNoNodeWithoutLargeAllocations) {
  ModelLoader loader;
  // A name or string whose length is negative as a signed word, one past
  // the end, and a count of 2^31 - 1 in a short block.
  const std::vector<std::vector<std::uint8_t>> blocks = {words({0xffffffffu, 0, 0, 0}), words({5, 0x41414141u, 0, 0}),
                                                         words({0x7fffffffu, 0, 0, 0}), words({1, 0xfffffff0u, 0, 0})};
  for (std::string_view key : {keys::kTokenTableNodeA, keys::kTokenTableNodeB, keys::kTokenTableNodeC,
                               keys::kStringIndexNode, keys::kStringVectorNode, keys::kStringVectorNodeGrouped}) {
    for (const auto& block : blocks) {
      // The reset comes right before the call so that the peak belongs to this block and key.
      // Reserving room for 2^31 - 1 entries up front would far exceed the 4096-byte limit.
      test::resetLargestAllocation();
      EXPECT_EQ(make(loader, key, block), nullptr) << key;
      EXPECT_LT(test::largestAllocation(), 4096u) << key;
    }
  }
  // The category encoder's counts are unsigned and summed in 64 bits.
  EXPECT_EQ(make(loader, keys::kCategoryEncoderNode, words({1, 1, 0, 0})), nullptr);
  // The two large counts add up to 2^32, which is 0 in 32 bits and would seem to fit the block.
  // The next case reaches the same sum with 0xffffffff + 1.
  EXPECT_EQ(make(loader, keys::kCategoryEncoderNode, words({1, 0x80000000u, 0x80000000u, 0, 0})), nullptr);
  EXPECT_EQ(make(loader, keys::kCategoryEncoderNode, words({1, 0xffffffffu, 1, 0})), nullptr);
  // The words after the first are the three counts, 1, 0 and 2, followed by the values in list
  // order: 7 goes to the first list, 8 and 9 to the third.
  auto encoder = make(loader, keys::kCategoryEncoderNode, words({2, 1, 0, 2, 7, 8, 9}));
  auto* e = dynamic_cast<CategoryEncoderNode*>(encoder.get());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->values1, std::vector<std::int32_t>{7});
  EXPECT_EQ(e->values3, (std::vector<std::int32_t>{8, 9}));
}

TEST(StringTables, CategoryEncoderBindsANormalizerAndOneIndexPerCategory) {
  ModelFixtures f;
  ModelLoader loader;
  auto encoder = loader.loadAs<CategoryEncoderNode>(
      build::categoryEncoder({1}, {}, {}, f.minMax(2), {build::stringIndex({"a"}), build::stringIndex({"b"})}));
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(encoder->indexes().size(), 2u);
  EXPECT_NE(encoder->normalizer(), nullptr);
  NodeSpec wrong = build::categoryEncoder({}, {}, {}, f.minMax(2), {build::stringIndex({"a"})});
  // Added after the builder has written the parameters, so they still describe one category while
  // two indexes are attached.
  wrong.children.push_back(build::stringIndex({"b"}));  // two indexes for one category
  EXPECT_EQ(loader.load(wrong), nullptr);
  EXPECT_EQ(loader.load(build::categoryEncoder({}, {}, {}, build::stringIndex({}), {build::stringIndex({"a"})})),
            nullptr);
}

TEST(StringTables, StringVectorsGroupedAndNot) {
  ModelFixtures f;
  ModelLoader loader;
  auto plain = loader.loadAs<StringVectorNode>(
      build::stringVector({"a", "b"}, build::empty(), {build::vector({1, 2}), build::vector({3, 4})}));
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->grouped());
  EXPECT_EQ(plain->defaultVector(), nullptr);
  EXPECT_EQ(plain->defaultCopy()->toVector(), (std::vector<float>{1, 2}));  // the first string's vector
  EXPECT_EQ(plain->vectorFor("b")->toVector(), (std::vector<float>{3, 4}));
  auto grouped = loader.loadAs<StringVectorNode>(
      build::groupedStringVector({"a"}, build::vector({9}), {build::vector({5})}, build::vector({6})));
  ASSERT_NE(grouped, nullptr);
  // A given default takes precedence: the result is 9, not the 5 of the first string.
  EXPECT_EQ(grouped->defaultCopy()->toVector(), std::vector<float>{9});
  EXPECT_EQ(grouped->sharedVector()->toVector(), std::vector<float>{6});
  // One vector short; a grouped node without its shared vector.
  EXPECT_EQ(loader.load(build::stringVector({"a", "b"}, build::empty(), {build::vector({1})})), nullptr);
  NodeSpec noShared = build::groupedStringVector({"a"}, build::empty(), {build::vector({5})}, build::empty());
  EXPECT_EQ(loader.load(noShared), nullptr);
  auto none = loader.loadAs<StringVectorNode>(build::stringVector({}, build::empty(), {}));
  ASSERT_NE(none, nullptr);
  // With neither a default nor a first string to fall back on, the node loads but defaultCopy
  // gives null, so callers have to check for it.
  EXPECT_EQ(none->defaultCopy(), nullptr);
}

}  // namespace
}  // namespace morvanta
