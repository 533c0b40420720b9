/*
 * Checks the helpers that let layers reuse vectors instead of creating them. resizeTensorList()
 * keeps entries of the right size and replaces null or wrong ones, and TensorFreeList hands out
 * vectors of one size and takes them back up to its capacity. The end-of-stream flag belongs to
 * the list and not to its entries: it survives a resize to zero, and clearTensorList() drops it.
 * The LayerNode tests cover processOne(), which runs a single borrowed vector through process(),
 * and the defaults of a plain layer.
 */
#include "engine/modules/TensorList.h"

#include <gtest/gtest.h>

#include "engine/modules/LayerNode.h"
#include "engine/tensor/cpu/PortableBackend.h"

namespace morvanta {
namespace {

TEST(TensorList, ResizeToZeroKeepsEndOfStreamAndClearDropsIt) {
  PortableBackend backend;
  TensorList list;
  resizeTensorList(list, &backend, 3, 4);
  list.endOfStream = true;
  resizeTensorList(list, &backend, 0, 4);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.endOfStream);

  resizeTensorList(list, &backend, 2, 4);
  EXPECT_TRUE(list.endOfStream);
  clearTensorList(list);
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(list.endOfStream);
}

TEST(TensorList, ResizeReplacesOnlyVectorsOfTheWrongSize) {
  PortableBackend backend;
  TensorList list;
  resizeTensorList(list, &backend, 3, 4);
  for (int i = 0; i < 3; ++i) list[static_cast<std::size_t>(i)].set(0, static_cast<float>(i + 1));
  list.tensors[1] = backend.createVector(7, true);  // wrong size
  list.tensors[2].reset();                          // a transient null entry
  VectorTensor* first = list.tensors[0].get();
  // The setup above has created vectors too, so the check below uses the difference from this
  // point.
  const auto before = backend.createdTensorCount();

  resizeTensorList(list, &backend, 4, 4);
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list.tensors[0].get(), first);
  EXPECT_EQ(list[0].get(0), 1.0f);  // contents kept
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(list[i].size(), 4);
  EXPECT_EQ(backend.createdTensorCount() - before, 3);  // entries 1, 2 and the new 3

  const auto settled = backend.createdTensorCount();
  resizeTensorList(list, &backend, 4, 4);
  EXPECT_EQ(backend.createdTensorCount(), settled);
}

TEST(TensorFreeList, RecyclesWithinItsCapacity) {
  PortableBackend backend;
  TensorFreeList bounded(5, 1, 1);
  auto fresh = bounded.take(&backend);  // empty list: a new vector
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->size(), 5);
  // Kept to recognise the same vector when it comes out of the list again.
  VectorTensor* raw = fresh.get();

  bounded.put(fresh);
  // put() takes its argument by reference: on success the caller's pointer becomes null, and on
  // refusal it keeps the vector.
  EXPECT_EQ(fresh, nullptr);
  EXPECT_EQ(bounded.available(), 1u);

  auto extra = backend.createVector(5, false);
  bounded.put(extra);  // full: refused, the caller keeps it
  EXPECT_NE(extra, nullptr);
  // The returned pointer is a temporary that destroys the vector at the end of this statement, so
  // raw is compared but must not be read.
  EXPECT_EQ(bounded.take(&backend).get(), raw);

  // With 0 as second argument the list has no limit, so all 300 vectors are accepted.
  TensorFreeList unbounded(2, 0);
  for (int i = 0; i < 300; ++i) {
    auto v = backend.createVector(2, false);
    unbounded.put(v);
    EXPECT_EQ(v, nullptr);
  }
  EXPECT_EQ(unbounded.available(), 300u);
}

// Records what process() was given and passes on the first vector. It reads input[0], so the input
// must hold at least one entry.
class CountingLayer : public LayerNode {
 public:
  using LayerNode::LayerNode;
  void process(TensorList& output, TensorList& input) override {
    seen = input.size();
    sawEnd = input.endOfStream;
    // The resize has to come before the copy, since it makes output[0] exist with the right size.
    // It leaves endOfStream alone, so the flag is set separately below.
    resizeTensorList(output, context(), 1, input[0].size());
    input[0].copyTo(output[0]);
    output.endOfStream = input.endOfStream;
  }
  std::size_t seen = 0;
  bool sawEnd = false;
};

TEST(LayerNode, ProcessOneLeavesTheInputWithTheCaller) {
  PortableBackend backend;
  CountingLayer layer(&backend);
  auto input = backend.createVector(3, true);
  input->set(2, 4.0f);
  TensorList output;
  layer.processOne(output, input.get(), true);
  // The second call would use a destroyed vector if the first had taken ownership, and seen stays
  // at 1 because inputs do not pile up between calls.
  layer.processOne(output, input.get(), true);
  EXPECT_EQ(layer.seen, 1u);
  EXPECT_TRUE(layer.sawEnd);
  EXPECT_EQ(input->get(2), 4.0f);  // still alive (ASan would report a double free)
  EXPECT_EQ(output[0].get(2), 4.0f);
  EXPECT_TRUE(output.endOfStream);
}

TEST(LayerNode, DefaultsAreAUsableLayer) {
  PortableBackend backend;
  LayerNode plain(&backend);
  EXPECT_EQ(plain.latency(), 0);
  EXPECT_EQ(plain.strideNumerator(), 1);
  EXPECT_EQ(plain.strideDenominator(), 1);
  EXPECT_FALSE(plain.processesInPlace());
  EXPECT_TRUE(plain.bindChildren());
  EXPECT_EQ(plain.clone(nullptr), nullptr);
  GraphNode node(&backend);
  EXPECT_EQ(node.context(), &backend);
  EXPECT_TRUE(node.name.empty());
}

using TensorListDeathTest = ::testing::Test;

TEST_F(TensorListDeathTest, NegativeArgumentsEndTheProcess) {
  // The threadsafe style starts the test program anew for each death check instead of continuing
  // in a bare fork, which is more robust when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PortableBackend backend;
  TensorList list;
  EXPECT_DEATH(resizeTensorList(list, &backend, -1, 4), "count must not be negative");
  EXPECT_DEATH(resizeTensorList(list, &backend, 1, -4), "size must not be negative");
  EXPECT_DEATH(TensorFreeList(-1, 1), "must not be negative");
  EXPECT_DEATH(TensorFreeList(1, -1), "must not be negative");
}

}  // namespace
}  // namespace morvanta
