/*
 * Feeds model files to the deserializer, some from the model writer and some assembled byte by
 * byte, and checks the graph or the error that comes back. The handmade files are needed for
 * lengths, counts and padding that contradict the bytes around them. Through one ModelLoader a
 * test sees the registry's status word and the parameter store, whose tensor count and next id
 * must be the same after a refused load as before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "engine/modelwriter/DemoModel.h"
#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/modules/SequentialNode.h"
#include "engine/ops/ModelFormat.h"
#include "engine/ops/NodeKeys.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using Code = DeserializeErrorCode;
using test::ModelLoader;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Lowest byte first: 1 becomes 01 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// 16 bytes: the magic at 0, the version at 8 and a reserved word at 12 that must be zero. Offsets
// in the tests below start from this 16.
std::vector<std::uint8_t> header() {
  std::vector<std::uint8_t> out(modelformat::kMagic, modelformat::kMagic + 8);
  put32(out, 1);
  put32(out, 0);
  return out;
}

// One record written by hand: the lengths as given, the bytes as given.
void rawRecord(std::vector<std::uint8_t>& out, std::string_view key, std::uint32_t nameLength,
               std::uint32_t paramLength, std::uint32_t childCount) {
  const NodeTypeKey k(key);
  // The key fills a fixed 96 bytes. With the four 32-bit words that follow, a record without name
  // or params takes 96 + 16 = 112 bytes.
  out.insert(out.end(), k.bytes().begin(), k.bytes().end());
  put32(out, nameLength);
  out.resize(out.size() + nameLength, 'n');
  // Zeros fill the name up to a multiple of 4: a length of 3 gets one, a length of 4 none.
  out.resize(out.size() + (modelformat::padded(nameLength) - nameLength), 0);
  put32(out, paramLength);
  out.resize(out.size() + modelformat::padded(paramLength), 0);
  put32(out, 0);
  put32(out, childCount);
}

// Copies in the host's byte order, which agrees with put32 on a little-endian machine. The four
// bytes from `at` must already exist.
void write32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

// A small valid file with names, params and padding at several levels.
std::vector<std::uint8_t> smallModel() {
  NodeSpec chain = build::sequential(
      {build::linear(build::matrix(DenseWeights{2, 3, {1, 2, 3, 4, 5, 6}}), build::vector({0.5f, -0.5f}))
           .named("dense"),
       build::layerNorm(1e-5f).named("norm")});
  chain.named("chain");
  return writeModelFile(chain);
}

// Loads `bytes` and checks the refusal: no root, the code, the status word,
// and a store left exactly as it was.
void expectRefused(ModelLoader& loader, const std::vector<std::uint8_t>& bytes, Code code, const char* what) {
  SCOPED_TRACE(what);
  // Taken before the load rather than assumed zero, so the check also works on a loader that has
  // loaded something earlier.
  const std::size_t tensors = loader.store().tensorCount();
  const std::int64_t nextId = loader.store().nextId();
  DeserializeError error;
  EXPECT_EQ(loader.loadBytes(bytes, &error), nullptr);
  EXPECT_EQ(error.code, code) << error.message();
  EXPECT_EQ(loader.registry().status(), static_cast<std::int32_t>(code));
  EXPECT_EQ(loader.store().tensorCount(), tensors);
  EXPECT_EQ(loader.store().nextId(), nextId);
}

TEST(Deserializer, BuildsNamesAndBindsInFileOrder) {
  ModelLoader loader;
  DeserializeError error;
  auto root = loader.loadBytes(smallModel(), &error);
  ASSERT_NE(root, nullptr) << error.message();
  EXPECT_EQ(loader.registry().status(), 0);
  auto* chain = dynamic_cast<SequentialNode*>(root.get());
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->name, "chain");
  ASSERT_EQ(chain->childCount(), 2u);
  EXPECT_EQ(chain->child(0)->name, "dense");
  EXPECT_EQ(chain->child(1)->name, "norm");
  EXPECT_EQ(static_cast<LinearNode*>(chain->child(0))->outputSize(), 2);
  // The matrix and the vector make one tensor each; the norm adds none.
  EXPECT_EQ(loader.store().tensorCount(), 2u);
  // The chain, the linear node with its matrix and vector, and the norm.
  EXPECT_EQ(countNodes(*root), 5u);
}

TEST(Deserializer, HostileHeaders) {
  ModelLoader loader;
  // Each case starts again from this valid file, so one wrong field alone explains the refusal.
  const std::vector<std::uint8_t> good = smallModel();
  auto bad = good;
  bad[0] = 'X';
  expectRefused(loader, bad, Code::kBadMagic, "bad magic");
  bad = good;
  write32(bad, 8, 2);
  expectRefused(loader, bad, Code::kUnsupportedVersion, "version 2");
  bad = good;
  write32(bad, 12, 1);
  expectRefused(loader, bad, Code::kReservedNotZero, "reserved word");
  bad = good;
  bad.push_back(0);
  expectRefused(loader, bad, Code::kTrailingBytes, "one trailing byte");
  expectRefused(loader, {}, Code::kTruncated, "empty");
}

TEST(Deserializer, EveryTruncationIsRefused) {
  ModelLoader loader;
  const std::vector<std::uint8_t> good = smallModel();
  // Which code comes back depends on where the cut falls: inside a fixed field, inside bytes whose
  // length was already read, or where too little is left for the promised children.
  const std::set<Code> truncations = {Code::kTruncated, Code::kLengthPastEnd, Code::kChildCountTooLarge};
  for (std::size_t n = 0; n < good.size(); ++n) {
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    DeserializeError error;
    ASSERT_EQ(loader.loadBytes(cut, &error), nullptr) << n;
    ASSERT_TRUE(truncations.count(error.code)) << n << ": " << error.message();
    ASSERT_EQ(loader.store().tensorCount(), 0u);
    ASSERT_EQ(loader.store().nextId(), 0);
  }
  // The same loader still takes the whole file after all those refusals.
  EXPECT_NE(loader.loadBytes(good), nullptr);
}

TEST(Deserializer, HostileRecords) {
  ModelLoader loader;
  std::vector<std::uint8_t> file = header();
  rawRecord(file, keys::kGroupNode, 3, 0, 0);  // a name of 3 bytes and one padding byte
  // The unedited file loads, so the refusals of its edited copies come from the edits.
  ASSERT_NE(loader.loadBytes(file), nullptr);
  auto bad = file;
  // Header 16, key 96, name length 4, name 3: this is the single padding byte.
  bad[16 + 96 + 4 + 3] = 1;
  expectRefused(loader, bad, Code::kNonzeroPadding, "padding");

  bad = header();
  // rawRecord really writes the 256 bytes, so the name's length limit refuses the file and not its
  // end. 255 is the longest name accepted.
  rawRecord(bad, keys::kGroupNode, 256, 0, 0);
  expectRefused(loader, bad, Code::kNameTooLong, "name of 256 bytes");
  bad = header();
  rawRecord(bad, keys::kGroupNode, 255, 0, 0);
  EXPECT_NE(loader.loadBytes(bad), nullptr);

  bad = file;
  write32(bad, 16 + 96 + 8, 9);  // paramLength: 9 bytes, with 8 left
  expectRefused(loader, bad, Code::kLengthPastEnd, "params past the end");
  bad = file;
  // Already a multiple of 4, so padding leaves it unchanged, but adding it to an offset in 32 bits
  // would wrap round to a small number.
  write32(bad, 16 + 96 + 8, 0xfffffffcu);
  expectRefused(loader, bad, Code::kLengthPastEnd, "params of 4 GiB");

  // childCount above the bytes left / 112: one child promised, 111 bytes left.
  bad = header();
  // 111 / 112 rounds down to 0, so even one child is too many.
  rawRecord(bad, keys::kGroupNode, 0, 0, 1);
  bad.resize(bad.size() + 111, 0);
  expectRefused(loader, bad, Code::kChildCountTooLarge, "child count");
  bad = header();
  rawRecord(bad, keys::kGroupNode, 0, 0, 0xffffffffu);
  expectRefused(loader, bad, Code::kChildCountTooLarge, "child count 2^32 - 1");

  bad = header();
  rawRecord(bad, "NoSuchNode", 0, 0, 0);
  expectRefused(loader, bad, Code::kUnknownKey, "unknown key");
  bad = header();
  // The key is known and the record is well formed; the factory turns down these two zero words.
  rawRecord(bad, keys::kLeakyReluNode, 0, 8, 0);
  expectRefused(loader, bad, Code::kFactoryRejected, "factory answers null");
  bad = header();
  // The factory accepts this record, and the refusal comes a step later, when the node binds its
  // children and finds none.
  rawRecord(bad, keys::kLinearNode, 0, 0, 0);
  expectRefused(loader, bad, Code::kBindFailed, "bind answers false");
}

TEST(Deserializer, DepthAndNodeCountCaps) {
  ModelLoader loader;
  const auto chain = [](int depth) {
    std::vector<std::uint8_t> file = header();
    // A child's record directly follows its parent's, so a run of records that each promise one
    // child nests one level deeper per record. The last promises none.
    for (int level = 1; level <= depth; ++level) rawRecord(file, keys::kGroupNode, 0, 0, level < depth ? 1 : 0);
    return file;
  };
  EXPECT_NE(loader.loadBytes(chain(modelformat::kMaxDepth)), nullptr);
  expectRefused(loader, chain(modelformat::kMaxDepth + 1), Code::kTooDeep, "depth 65");

  // A root with a million children: one node over the cap. Refused by the
  // scan, before any node is made.
  std::vector<std::uint8_t> wide = header();
  rawRecord(wide, keys::kGroupNode, 0, 0, static_cast<std::uint32_t>(modelformat::kMaxNodes));
  std::vector<std::uint8_t> leaf;
  rawRecord(leaf, keys::kEmptyNode, 0, 0, 0);
  // Children of the minimum size, all really present, get the root past the child count check,
  // leaving the node cap to refuse the file.
  ASSERT_EQ(leaf.size(), modelformat::kMinRecordBytes);
  wide.reserve(wide.size() + leaf.size() * modelformat::kMaxNodes);
  for (std::uint64_t i = 0; i < modelformat::kMaxNodes; ++i) wide.insert(wide.end(), leaf.begin(), leaf.end());
  expectRefused(loader, wide, Code::kTooManyNodes, "node count");
}

TEST(Deserializer, AFileOverTheSizeCapIsRefusedUnread) {
  ModelLoader loader;
  const std::size_t size = modelformat::kMaxFileBytes + 1;
  // A plain new[] leaves the bytes uninitialised, whereas a vector would write zeros through the
  // whole block.
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);  // never touched beyond the header
  const auto head = header();
  std::memcpy(bytes.get(), head.data(), head.size());
  DeserializeError error;
  EXPECT_EQ(deserializeNodeGraph(loader.registry(), bytes.get(), size, &error), nullptr);
  EXPECT_EQ(error.code, Code::kFileTooLarge);
}

TEST(Deserializer, AFailedLoadRollsTheStoreBack) {
  ModelLoader loader;
  ASSERT_NE(loader.load(build::vector({1.0f})), nullptr);
  // The first load used id 0. Its tensor stays in the store although the node was not kept.
  ASSERT_EQ(loader.store().nextId(), 1);
  // Tensors are made, then the last node fails to bind.
  NodeSpec tree = build::group({build::vector({1.0f, 2.0f}), build::matrix(DenseWeights{1, 1, {3.0f}}),
                                build::group({build::layerNode(), NodeSpec(keys::kLinearNode)})});
  DeserializeError error;
  EXPECT_EQ(loader.load(tree, &error), nullptr);
  EXPECT_EQ(error.code, Code::kBindFailed);
  // Path steps count from zero: the root's third child, then that group's second.
  EXPECT_EQ(error.path, "root/2/1 (LinearNode)");
  EXPECT_EQ(error.message(), "children rejected at byte " + std::to_string(error.offset) + " (root/2/1 (LinearNode))");
  EXPECT_EQ(loader.store().tensorCount(), 1u);
  EXPECT_EQ(loader.store().nextId(), 1);
  // The ids the failed load used are given out again.
  auto vector = loader.load(build::vector({5.0f}));
  ASSERT_NE(vector, nullptr);
  // Id 1 went to a tensor of the failed load before the rollback took it back.
  EXPECT_EQ(static_cast<VectorParamNode*>(vector.get())->tensor()->id(), 1);
}

TEST(Deserializer, AnEmptyRegisteredFactoryThrowsAfterTheRollback) {
  ModelLoader loader;
  // An empty std::function throws when called. The vector comes first in the file, so its tensor
  // exists by then and has to be removed while the exception passes through.
  registerNodeFactory(loader.registry(), "Empty", NodeFactory{});
  const auto bytes = writeModelFile(build::group({build::vector({1.0f}), NodeSpec("Empty")}));
  EXPECT_THROW(loader.loadBytes(bytes), std::bad_function_call);
  EXPECT_EQ(loader.store().tensorCount(), 0u);
  EXPECT_EQ(loader.store().nextId(), 0);
  // The exception leaves before a result is stored, so the status is neither 0 nor an error code.
  EXPECT_EQ(loader.registry().status(), NodeRegistry::kBuilding);
}

TEST(Deserializer, ParamsReachTheFactoryAlignedAndWithTheirLength) {
  // The store holds the backend's address and the registry is built on the store, so they are
  // declared in this order and destroyed in reverse.
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  std::vector<int> lengths;
  bool aligned = true;
  registerNodeFactory(registry, "Probe", [&](const std::uint32_t* words, int length, std::vector<std::uint8_t> blob) {
    lengths.push_back(length);
    // The pointer must be non-null even for a record without params.
    aligned = aligned && reinterpret_cast<std::uintptr_t>(words) % 4 == 0 && words != nullptr;
    EXPECT_EQ(blob.size(), 3u);
    return std::make_unique<GraphNode>(nullptr);
  });
  NodeSpec probe("Probe", {1, 2, 3, 4, 5});
  // 3 is not a multiple of 4, so without padding or a copy the params of later records would lose
  // their alignment.
  probe.blob = {9, 9, 9};
  NodeSpec empty("Probe");
  empty.blob = {1, 1, 1};
  NodeSpec root("Probe", {}, {probe, empty});
  root.blob = {2, 2, 2};
  root.add(probe);
  const auto bytes = writeModelFile(root);
  DeserializeError error;
  auto node = deserializeNodeGraph(registry, bytes.data(), bytes.size(), &error);
  ASSERT_NE(node, nullptr) << error.message();
  EXPECT_TRUE(aligned);
  // Lengths count 32-bit words, not bytes, and the calls follow file order: root, probe, empty,
  // then the probe added last.
  EXPECT_EQ(lengths, (std::vector<int>{0, 5, 0, 5}));
}

}  // namespace
}  // namespace morvanta
