/*
 * Exercises the node registry and the factories registered in it by handing them raw parameter
 * blocks, without a model file around them. Most factory tests go through make, which looks up a
 * key, pads the words and invokes the factory; a null result means that the block was refused.
 * Tests of refusal in factories that create tensors also compare the store's counters before and
 * after, since a rejected block must leave nothing behind. The registry tests cover key counts,
 * fatal registration errors and the lifetime of the function objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

#include "engine/modules/ConvNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/modules/TransposedConvNode.h"
#include "engine/ops/CoreNodeFactories.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModeBindingAdapter.h"
#include "engine/ops/NodeKeys.h"
#include "engine/tensor/VectorTensor.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using test::ModelLoader;

std::vector<std::uint32_t> wordsOf(std::initializer_list<std::uint32_t> values) { return values; }

// Calls the factory under `key` with `words` (length in bytes) and a blob.
std::unique_ptr<GraphNode> make(ModelLoader& loader, std::string_view key, const std::vector<std::uint32_t>& words,
                                int length) {
  // EXPECT is used with an explicit return because the ASSERT macros need a function that returns
  // void. A missing key therefore shows up as a failure and a null node.
  const NodeFactory* factory = loader.registry().find(NodeTypeKey(key));
  EXPECT_NE(factory, nullptr) << key;
  if (factory == nullptr) return nullptr;
  std::vector<std::uint32_t> block = words;
  // Rounds the length up to whole words and adds one more, so data() is valid even for length 0
  // and a block shorter than its stated length reads as zeros. Length 24 gives 27 / 4 + 1 = 7
  // words. The resize can also cut: words beyond that count are dropped.
  block.resize(static_cast<std::size_t>(length + 3) / 4 + 1, 0);
  return invokeNodeFactory(*factory, block.data(), length, std::vector<std::uint8_t>{1, 2, 3});
}

TEST(NodeRegistry, TheTwoRoutinesRegisterDistinctWellFormedKeys) {
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerLayerOps(registry);
  // The size is taken between the two calls because the second count is checked as a difference.
  // Adding a node type means raising the matching number below.
  const std::size_t layerKeys = registry.size();
  registerCoreNodeFactories(registry);          // a repeated key would end the process here
  EXPECT_EQ(layerKeys, 48u);  // 45 types, two keys for string vectors, the presence marker, StftNode
  EXPECT_EQ(registry.size() - layerKeys, 33u);  // with the three tensor records
  for (const NodeTypeKey& key : registry.keys()) EXPECT_TRUE(key.isWellFormed()) << key.text();
}

TEST(NodeRegistry, EveryFactoryLeavesTheBlobEmptyWhetherItBuildsOrRejects) {
  ModelLoader loader;
  // Sixteen words are 64 bytes, the longest length tried below, so no factory is told of more data
  // than the block holds.
  const std::vector<std::uint32_t> garbage(16, 0xdeadbeefu);
  for (const NodeTypeKey& key : loader.registry().keys()) {
    for (int length : {0, 5, 64}) {
      std::vector<std::uint8_t> blob(40, 7);
      std::vector<std::uint32_t> block = garbage;
      (void)invokeNodeFactory(*loader.registry().find(key), block.data(), length, std::move(blob));
      // Reading the vector after the move is the point of the test: the blob must have been taken
      // over even when the factory turns the block down at once.
      EXPECT_TRUE(blob.empty()) << key.text() << " with " << length << " bytes";  // NOLINT(bugprone-use-after-move)
    }
  }
}

using NodeRegistryDeathTest = testing::Test;

// The suite's name ends in DeathTest, which makes GoogleTest run it ahead of the ordinary suites.
// EXPECT_DEATH runs its statement in a child process, so this registry stays as it was from one
// check to the next.
TEST(NodeRegistryDeathTest, ARepeatedKeyEndsTheProcessNamingIt) {
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerCoreNodeFactories(registry);
  EXPECT_DEATH(registerCoreNodeFactories(registry), "registered twice: \"GraphNode\"");
  EXPECT_DEATH(registerNodeFactory(registry, "Bad Key!", NodeFactory{}), "not well formed: \"Bad Key!\"");
  EXPECT_DEATH(registerNodeFactory(registry, std::string(97, 'k'), NodeFactory{}), "not well formed");
}

// An empty function object may be registered; the error comes at the call. NodeFactory{} and a
// default-made adapter both have to raise the standard exception rather than return a null node,
// which would look like a refused block.
TEST(NodeRegistry, EmptyFunctionObjectsRaiseBadFunctionCall) {
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerNodeFactory(registry, "Empty", NodeFactory{});
  std::vector<std::uint8_t> blob{1};
  EXPECT_THROW(invokeNodeFactory(*registry.find(NodeTypeKey("Empty")), nullptr, 0, std::move(blob)),
               std::bad_function_call);
  ThirdModeAdapter<int> empty;
  EXPECT_THROW(empty(0, 1), std::bad_function_call);
}

TEST(NodeRegistry, DestroysEachFunctionObjectOnce) {
  struct Counted {
    std::shared_ptr<int> alive;
    std::unique_ptr<GraphNode> operator()(const std::uint32_t*, int, std::vector<std::uint8_t>) const {
      return nullptr;
    }
  };
  auto token = std::make_shared<int>(0);
  {
    PortableBackend backend;
    ParameterStore store(&backend);
    NodeRegistry registry(store);
    registerNodeFactory(registry, "One", Counted{token});
    registerNodeFactory(registry, "Two", Counted{token});
    // One reference is the local token and two belong to the registered objects. A copy left
    // behind by registration would raise the count above 3.
    EXPECT_EQ(token.use_count(), 3);
    EXPECT_EQ(invokeNodeFactory(*registry.find(NodeTypeKey("One")), nullptr, 0, {}), nullptr);
  }
  // The registry is gone at this point, so its two references must be too. A higher count would
  // mean a leaked function object, and a double destruction would have released references it did
  // not own.
  EXPECT_EQ(token.use_count(), 1);
}

TEST(ModeBindingAdapter, EachKindPassesItsMode) {
  std::vector<std::tuple<std::intptr_t, std::int32_t, std::int32_t>> calls;
  // Returning ten times the mode lets the checks below tell the result apart from the mode itself:
  // modes 1, 2 and 0 come back as 10, 20 and 0. The calls are recorded by reference, so copies of
  // the adapters write to the same list.
  const auto record = [&](std::intptr_t value, std::int32_t count, std::int32_t mode) {
    calls.emplace_back(value, count, mode);
    return mode * 10;
  };
  int object = 0;
  const auto value = reinterpret_cast<std::intptr_t>(&object);
  EXPECT_EQ(ThirdModeAdapter<int>(record)(value, 5), 10);
  EXPECT_EQ(FirstModeAdapter<int>(record)(value, 6), 20);
  EXPECT_EQ(SecondModeAdapter<int>(record)(value, 7), 0);
  const ThirdModeAdapter<int> original(record);
  // The copy must carry the callable with it; its call is the fourth one counted below.
  const ThirdModeAdapter<int> copy = original;
  EXPECT_EQ(copy(value, 8), 10);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], std::make_tuple(value, 5, 1));
  EXPECT_EQ(calls[1], std::make_tuple(value, 6, 2));
  EXPECT_EQ(calls[2], std::make_tuple(value, 7, 0));
}

TEST(CoreFactories, ConvolutionForms) {
  ModelLoader loader;
  auto matrixForm = make(loader, keys::kConvNodeMatrix, wordsOf({3, 1, 0, 1, 1}), 20);
  ASSERT_NE(dynamic_cast<ConvNode*>(matrixForm.get()), nullptr);
  EXPECT_EQ(static_cast<ConvNode*>(matrixForm.get())->tapMode(), ConvNode::kMatrixTaps);
  // The matrix form accepts 1 as its last word and refuses 2, while the per-channel form below
  // reads that same word as the channel count, here 64.
  EXPECT_EQ(make(loader, keys::kConvNodeMatrix, wordsOf({3, 1, 0, 1, 2}), 20), nullptr);
  auto perChannel = make(loader, keys::kConvNodePerChannel, wordsOf({3, 1, 0, 1, 64}), 20);
  ASSERT_NE(dynamic_cast<ConvNode*>(perChannel.get()), nullptr);
  EXPECT_EQ(static_cast<ConvNode*>(perChannel.get())->tapMode(), ConvNode::kVectorTaps);
  EXPECT_EQ(static_cast<ConvNode*>(perChannel.get())->config().channels, 64);
  // Length 24 covers six words though five are given; make supplies the sixth as zero. The same 24
  // bytes under the matrix key are refused further down, since that form takes 20.
  EXPECT_NE(
      dynamic_cast<TransposedConvNode*>(make(loader, keys::kTransposedConvNode, wordsOf({3, 1, 0, 1, 1}), 24).get()),
      nullptr);
  EXPECT_EQ(make(loader, keys::kConvNodeMatrix, wordsOf({3, 1, 0, 1, 1}), 24), nullptr);
}

// The five words fill 20 bytes exactly. At 16 the last boundary is cut off, and at 24 a zero word
// from the padding follows it; both are refused, so the length has to match in both directions.
TEST(CoreFactories, AdaptiveLogSoftmaxNeedsExactlyItsBoundaries) {
  ModelLoader loader;
  const auto words = wordsOf({4, 3, 1, 2, 3});
  EXPECT_NE(make(loader, keys::kAdaptiveLogSoftmaxNode, words, 20), nullptr);
  EXPECT_EQ(make(loader, keys::kAdaptiveLogSoftmaxNode, words, 16), nullptr);
  EXPECT_EQ(make(loader, keys::kAdaptiveLogSoftmaxNode, words, 24), nullptr);
}

TEST(CoreFactories, ParameterVectorsAndMatricesCheckBeforeTheyCreate) {
  ModelLoader loader;
  ParameterStore& store = loader.store();
  // A count of zero is valid and yields a real tensor of size 0, not a refusal. The counters are
  // read after this, since this vector does change the store.
  auto emptyVector = make(loader, keys::kVectorParamNode, wordsOf({0}), 4);
  ASSERT_NE(dynamic_cast<VectorParamNode*>(emptyVector.get()), nullptr);
  EXPECT_EQ(static_cast<VectorParamNode*>(emptyVector.get())->tensor()->size(), 0);
  const std::size_t tensors = store.tensorCount();
  const std::int64_t nextId = store.nextId();
  // Sizes the block does not hold, including ones that would need gigabytes.
  EXPECT_EQ(make(loader, keys::kVectorParamNode, wordsOf({2, 0}), 8), nullptr);
  // A count has to be compared with the block length without overflowing: 0x7fffffff floats need
  // about 8 GB, and 0xffffffff is -1 when read as a signed int.
  EXPECT_EQ(make(loader, keys::kVectorParamNode, wordsOf({0x7fffffff}), 4), nullptr);
  EXPECT_EQ(make(loader, keys::kVectorParamNode, wordsOf({0xffffffffu}), 4), nullptr);
  EXPECT_EQ(make(loader, keys::kMatrixParamNode, wordsOf({65535, 65535}), 8), nullptr);
  // One value short: a 2 x 2 matrix takes two size words and four floats, 24 bytes, and 20 are
  // given. The owned form below is short in the same way, with 3 x 1 needing 20 bytes and getting
  // 16.
  EXPECT_EQ(make(loader, keys::kMatrixParamNode, wordsOf({2, 2, 0, 0, 0}), 20), nullptr);
  EXPECT_EQ(make(loader, keys::kOwnedMatrixNode, wordsOf({3, 1, 0, 0}), 16), nullptr);
  EXPECT_EQ(store.tensorCount(), tensors);
  // The id counter matters as well as the tensor count: creating a tensor and removing it again
  // could restore the count yet use up an id.
  EXPECT_EQ(store.nextId(), nextId);

  const float a = 1.5f, b = -2.0f, c = 0.25f, d = 4.0f;
  std::vector<std::uint32_t> values(6);
  values[0] = 2;
  values[1] = 2;
  // The words are unsigned integers, so the floats are copied in as bit patterns; plain assignment
  // would convert 1.5 to 1.
  std::memcpy(&values[2], &a, 4);
  std::memcpy(&values[3], &b, 4);
  std::memcpy(&values[4], &c, 4);
  std::memcpy(&values[5], &d, 4);
  auto matrix = make(loader, keys::kMatrixParamNode, values, 24);
  ASSERT_NE(dynamic_cast<MatrixParamNode*>(matrix.get()), nullptr);
  DenseMatrix* m = static_cast<MatrixParamNode*>(matrix.get())->denseMatrix();
  EXPECT_EQ(m->get(0, 1), b);  // row by row
  EXPECT_EQ(m->get(1, 0), c);
  auto owned = make(loader, keys::kOwnedMatrixNode, values, 24);
  ASSERT_NE(dynamic_cast<OwnedMatrixNode*>(owned.get()), nullptr);
  EXPECT_EQ(static_cast<OwnedMatrixNode*>(owned.get())->denseMatrix()->get(1, 1), d);
  // An owned matrix belongs to its node and not to the store, hence no owner.
  EXPECT_EQ(static_cast<OwnedMatrixNode*>(owned.get())->matrix()->owner(), nullptr);
}

// A MatrixRecord head of rows x columns with element code `code`.
std::vector<std::uint8_t> recordHead(std::uint32_t rows, std::uint32_t columns, std::uint8_t code) {
  // Bytes not set here stay zero, and the checks further down depend on that for the head word and
  // the reserved byte. The sizes are copied in the machine's own byte order, as the factory reads
  // them from words.
  std::vector<std::uint8_t> head(28, 0);
  head[4] = 2;
  head[12] = 0x1e;
  std::memcpy(&head[16], &rows, 4);
  std::memcpy(&head[20], &columns, 4);
  head[24] = code;
  return head;
}

std::unique_ptr<GraphNode> makeRecord(ModelLoader& loader, const std::vector<std::uint8_t>& bytes) {
  // Copying into words gives the factory an aligned block; make is still told the exact byte
  // count, so a record of 27 or 42 bytes keeps its odd length.
  std::vector<std::uint32_t> words((bytes.size() + 3) / 4 + 1, 0);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return make(loader, keys::kMatrixRecord, words, static_cast<int>(bytes.size()));
}

TEST(CoreFactories, MatrixRecordsOfHalvesNeedTheirExactLength) {
  ModelLoader loader;
  std::vector<std::uint8_t> record = recordHead(1, 1, 13);
  const float scale = 2.0f, offset = 0.5f;
  // The head ends at byte 28, the scale lies at 32, the offset at 36 and the halves start at 40.
  // One half ends at byte 42, and the record is then padded to 44, a multiple of four.
  record.resize(40, 0);
  std::memcpy(&record[32], &scale, 4);
  std::memcpy(&record[36], &offset, 4);
  record.push_back(0x00);  // half 1.5: 0x3e00
  record.push_back(0x3e);
  std::vector<std::uint8_t> exact = record;
  exact.resize(44, 0);
  auto node = makeRecord(loader, exact);
  ASSERT_NE(dynamic_cast<MatrixParamNode*>(node.get()), nullptr);
  // 1.5 x 2 + 0.5 = 3.5 is exact in a float, so plain equality is right here.
  EXPECT_EQ(static_cast<MatrixParamNode*>(node.get())->denseMatrix()->get(0, 0), 1.5f * 2.0f + 0.5f);
  const std::size_t tensors = loader.store().tensorCount();
  EXPECT_EQ(makeRecord(loader, record), nullptr);  // 42 bytes
  std::vector<std::uint8_t> longer = exact;
  longer.resize(46, 0);
  EXPECT_EQ(makeRecord(loader, longer), nullptr);
  EXPECT_EQ(loader.store().tensorCount(), tensors);
}

TEST(CoreFactories, MatrixRecordHeadAndDataChecks) {
  ModelLoader loader;
  const auto floats = [](std::vector<std::uint8_t> head, std::vector<float> values) {
    for (float v : values) {
      std::uint8_t b[4];
      std::memcpy(b, &v, 4);
      head.insert(head.end(), b, b + 4);
    }
    return head;
  };
  // Two floats after the 28-byte head make 36 bytes. Every change below starts from a fresh copy
  // of this accepted record, so a refusal can be put down to the one byte altered.
  const auto good = floats(recordHead(2, 1, 0), {1.0f, 2.0f});
  auto node = makeRecord(loader, good);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(static_cast<MatrixParamNode*>(node.get())->denseMatrix()->get(1, 0), 2.0f);
  const auto mutate = [&](std::size_t at, std::uint8_t value) {
    auto copy = good;
    copy[at] = value;
    return copy;
  };
  EXPECT_EQ(makeRecord(loader, mutate(0, 1)), nullptr);      // head word
  EXPECT_EQ(makeRecord(loader, mutate(4, 3)), nullptr);      // head byte 2
  EXPECT_EQ(makeRecord(loader, mutate(6, 2)), nullptr);      // 0 or 1
  EXPECT_NE(makeRecord(loader, mutate(7, 0x55)), nullptr);   // any value
  EXPECT_EQ(makeRecord(loader, mutate(12, 0x1c)), nullptr);  // flag bit 1 missing
  EXPECT_EQ(makeRecord(loader, mutate(24, 1)), nullptr);     // element code
  EXPECT_EQ(makeRecord(loader, mutate(26, 1)), nullptr);     // reserved
  EXPECT_EQ(makeRecord(loader, floats(recordHead(2, 1, 0), {1.0f, std::numeric_limits<float>::infinity()})), nullptr);
  EXPECT_EQ(makeRecord(loader, floats(recordHead(0, 1, 0), {})), nullptr);
  EXPECT_EQ(makeRecord(loader, floats(recordHead(2, 1, 0), {1.0f, 2.0f, 3.0f})), nullptr);  // trailing bytes
  // One byte less than the head, so the length has to be checked before any field is read.
  EXPECT_EQ(makeRecord(loader, std::vector<std::uint8_t>(27, 0)), nullptr);
}

TEST(CoreFactories, FactoriesWithoutALengthCheckAcceptAnyBlock) {
  ModelLoader loader;
  const std::vector<std::uint32_t> data(10, 0x12345678u);
  for (std::string_view key :
       {keys::kGraphNode, keys::kGroupNode, keys::kEmptyNode, keys::kLayerNode, keys::kSequentialNode,
        keys::kLinearNode, keys::kGruNode, keys::kEmbeddingNode, keys::kScaleShiftNode, keys::kBidirectionalGruNode,
        keys::kReluNode, keys::kTanhNode, keys::kSigmoidNode, keys::kIdentityNode, keys::kSiluNode, keys::kGeluNode,
        keys::kGluNode, keys::kLogSoftmaxNode}) {
    // These factories take nothing from the block that could make them fail, so even an empty one
    // or a length that is no multiple of four has to build a node.
    for (int length : {0, 3, 37}) EXPECT_NE(make(loader, key, data, length), nullptr) << key << " " << length;
  }
  // The exact-length ones refuse what is not theirs.
  EXPECT_EQ(make(loader, keys::kLeakyReluNode, data, 8), nullptr);
  EXPECT_EQ(make(loader, keys::kLayerNormNode, wordsOf({0, 1}), 4), nullptr);
  // The block is five bytes, one word and a single byte with no padding after it, so 4 is too
  // short.
  EXPECT_NE(make(loader, keys::kLayerNormNode, wordsOf({0, 1}), 5), nullptr);
}

}  // namespace
}  // namespace morvanta
