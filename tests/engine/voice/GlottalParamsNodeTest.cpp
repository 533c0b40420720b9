/*
 * Feeds hand-made parameter blocks to the registered GlottalParamsNode factory and checks which
 * ones become a table and which are refused. block() writes the words as told, even when the row
 * count does not match the data, and make() passes them on with a byte length that may be wrong on
 * purpose. Most refusal cases start from a valid row and break one rule. The last test loads a
 * full table through the model loader and checks that clones share it while taking on the target
 * store's context.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/modelwriter/ExcitationBuilders.h"
#include "engine/ops/NodeKeys.h"
#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/Registration.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using test::ModelLoader;

// One valid row: te 0.6, tp 0.45, ta 0.03 and two log rates.
constexpr float kRow[5] = {0.6f, 0.45f, 0.03f, 8.7f, 6.4f};

// Lays out mode, period, row count, then every key, then every row of five values, with floats
// stored as their bits. One row makes 3 + 1 + 5 = 9 words, or 36 bytes. `rows` is not checked
// against the vectors.
std::vector<std::uint32_t> block(std::uint32_t mode, float period, std::uint32_t rows, const std::vector<float>& keys,
                                 const std::vector<float>& values) {
  std::vector<std::uint32_t> words = {mode, std::bit_cast<std::uint32_t>(period), rows};
  for (float v : keys) words.push_back(std::bit_cast<std::uint32_t>(v));
  for (float v : values) words.push_back(std::bit_cast<std::uint32_t>(v));
  return words;
}

class GlottalParamsFactory : public testing::Test {
 protected:
  GlottalParamsFactory() { registerSynthesisNodeFactories(loader.registry()); }

  // Calls the registered factory with a non-empty blob, which must come back
  // empty whatever the answer.
  std::unique_ptr<GlottalParamsNode> make(const std::vector<std::uint32_t>& words, int length = -1) {
    // The node type has to be registered by the fixture's constructor before this lookup.
    const NodeFactory* factory = loader.registry().find(NodeTypeKey(keys::kGlottalParamsNode));
    EXPECT_NE(factory, nullptr);
    if (factory == nullptr) return nullptr;
    // A negative length stands for the whole block; a case passes its own length to claim more or
    // fewer bytes.
    if (length < 0) length = static_cast<int>(4 * words.size());
    std::vector<std::uint32_t> padded = words;
    // The spare zero word keeps a length that overstates the block, such as 37 bytes for 36,
    // inside the allocated memory.
    padded.resize(words.size() + 1, 0);
    std::vector<std::uint8_t> blob = {1, 2, 3};
    std::unique_ptr<GraphNode> node = invokeNodeFactory(*factory, padded.data(), length, std::move(blob));
    EXPECT_TRUE(blob.empty());
    auto* typed = dynamic_cast<GlottalParamsNode*>(node.get());
    // A node of another type would give a null cast from a non-null node, and this check reports
    // it.
    EXPECT_EQ(typed == nullptr, node == nullptr);
    // `typed` points to the same object, so `node` must let go before the new unique_ptr takes
    // over, or both would delete it.
    node.release();
    return std::unique_ptr<GlottalParamsNode>(typed);
  }

  // Nodes made here refer to the loader's backend as their context. As a fixture member it
  // outlives the nodes local to a test.
  ModelLoader loader;
};

TEST_F(GlottalParamsFactory, AcceptsTheBlocksThatMakeATable) {
  // A table without rows is valid: the three header words, 12 bytes, are enough.
  auto empty = make(block(1, 0.005f, 0, {}, {}));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->enabled());
  EXPECT_EQ(empty->rowCount(), 0);
  EXPECT_EQ(empty->referencePeriod(), 0.005f);
  EXPECT_EQ(empty->context(), loader.backend());

  auto one = make(block(1, 0.005f, 1, {0.5f}, {kRow, kRow + 5}));
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->rowCount(), 1);
  EXPECT_EQ(one->view().keys[0], 0.5f);
  EXPECT_EQ(std::vector<float>(one->view().rows, one->view().rows + 5), std::vector<float>(kRow, kRow + 5));

  // Mode 0 turns the node off, but its table is still read and accepted.
  auto disabled = make(block(0, 0.005f, 1, {0.5f}, {kRow, kRow + 5}));
  ASSERT_NE(disabled, nullptr);
  EXPECT_FALSE(disabled->enabled());
}

TEST_F(GlottalParamsFactory, RefusesBadBlocks) {
  const std::vector<float> row(kRow, kRow + 5);
  // Two valid rows under `keys`, the second changed by `change`.
  auto twoRows = [&](std::vector<float> keys, std::function<void(std::vector<float>&)> change) {
    // The rows lie end to end, so indices 5 to 9 in the changes below are te, tp, ta and the two
    // log rates of the second row.
    std::vector<float> rows = row;
    rows.insert(rows.end(), row.begin(), row.end());
    change(rows);
    return block(1, 0.005f, 2, keys, rows);
  };
  // The keys ascend as required, so a refusal can only come from the changed row.
  auto withRow = [&](std::function<void(std::vector<float>&)> change) { return twoRows({0.2f, 0.5f}, change); };
  struct Case {
    const char* what;
    std::vector<std::uint32_t> words;
    int length;
  };
  // A row needs 0 < tp < te < 2 tp, te below 1 and 0 < ta < 1 - te. kRow fits: 0.45 < 0.6 < 0.9
  // and 0.03 < 0.4. The case with te at 1 raises tp to 0.8 as well, so that te stays below 2 tp.
  // Where a length is given, it is in bytes: 12 for the header plus 24 per row.
  const std::vector<Case> cases = {
      {"11 bytes", block(1, 0.005f, 0, {}, {}), 11},
      {"mode 2", block(2, 0.005f, 0, {}, {}), 12},
      {"mode 3", block(3, 0.005f, 0, {}, {}), 12},
      {"one row but d 2", block(1, 0.005f, 2, {0.5f}, row), 36},
      {"one row, one byte more", block(1, 0.005f, 1, {0.5f}, row), 37},
      {"d that overflows 32 bits", block(1, 0.005f, 178956971u, {0.5f}, row), 36},
      {"d above 4096", block(1, 0.005f, 4097, {}, {}), 12},
      {"period NaN", block(1, NAN, 0, {}, {}), 12},
      {"period infinite", block(1, INFINITY, 0, {}, {}), 12},
      {"period too short", block(1, 0.0004f, 0, {}, {}), 12},
      {"period too long", block(1, 0.2f, 0, {}, {}), 12},
      {"keys equal", twoRows({0.5f, 0.5f}, [](auto&) {}), -1},
      {"keys descending", twoRows({0.5f, 0.2f}, [](auto&) {}), -1},
      {"key NaN", twoRows({NAN, 0.5f}, [](auto&) {}), -1},
      {"tp 0", withRow([](auto& r) { r[6] = 0.0f; }), -1},
      {"tp beyond te", withRow([](auto& r) { r[6] = 0.7f; }), -1},
      {"te at 2 tp", withRow([](auto& r) { r[5] = 0.9f; }), -1},
      {"te at 1", withRow([](auto& r) { r[5] = 1.0f, r[6] = 0.8f; }), -1},
      {"ta 0", withRow([](auto& r) { r[7] = 0.0f; }), -1},
      {"ta at 1 - te", withRow([](auto& r) { r[7] = 0.4f; }), -1},
      {"ta NaN", withRow([](auto& r) { r[7] = NAN; }), -1},
      {"ln eps NaN", withRow([](auto& r) { r[8] = NAN; }), -1},
      {"ln alpha infinite", withRow([](auto& r) { r[9] = INFINITY; }), -1},
      {"ln alpha above 30", withRow([](auto& r) { r[9] = 30.5f; }), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(make(c.words, c.length), nullptr) << c.what;
  // The limits themselves are accepted.
  EXPECT_NE(make(block(1, 0.0005f, 0, {}, {})), nullptr);
  EXPECT_NE(make(block(1, 0.1f, 0, {}, {})), nullptr);
  // The upper limit of 30 is inclusive, while 30.5 is refused above.
  EXPECT_NE(make(withRow([](auto& r) { r[9] = 30.0f; })), nullptr);
}

TEST_F(GlottalParamsFactory, ClonesShareTheTable) {
  const build::GlottalTable builtin = build::builtinGlottalTable();
  auto root = loader.load(build::glottalParams(true, 0.005f, builtin.keys, builtin.rows));
  auto* node = dynamic_cast<GlottalParamsNode*>(root.get());
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->rowCount(), 256);
  EXPECT_EQ(std::vector<float>(node->view().keys, node->view().keys + 256), builtin.keys);

  PortableBackend other;
  ParameterStore otherStore(&other);
  // The cast gives both list entries one type; a bare nullptr would keep the loop's initializer
  // list from being deduced.
  for (ParameterStore* target : {static_cast<ParameterStore*>(nullptr), &otherStore}) {
    auto copy = node->clone(target);
    auto* typed = dynamic_cast<GlottalParamsNode*>(copy.get());
    ASSERT_NE(typed, nullptr);
    // Compares the table handle itself, so the clone must refer to the same table and not to an
    // equal copy.
    EXPECT_EQ(typed->table(), node->table());
    EXPECT_EQ(typed->enabled(), node->enabled());
    EXPECT_EQ(typed->referencePeriod(), node->referencePeriod());
    EXPECT_EQ(typed->rowCount(), node->rowCount());
    // Without a target store the clone keeps the source's context; with one it moves to that
    // store's backend, though the table stays shared.
    EXPECT_EQ(typed->context(), target == nullptr ? node->context() : &other);
  }
}

}  // namespace
}  // namespace morvanta
