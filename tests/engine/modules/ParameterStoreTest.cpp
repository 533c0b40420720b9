#include "engine/modules/ParameterStore.h"

#include <gtest/gtest.h>

#include "engine/tensor/cpu/PortableBackend.h"

namespace morvanta {
namespace {

class TrackedTensor : public TensorBase {
 public:
  explicit TrackedTensor(int& live) : live_(live) { ++live_; }
  ~TrackedTensor() override { --live_; }

 private:
  int& live_;
};

TEST(ParameterStore, AdoptedTensorsGetDenseIdsInOrder) {
  PortableBackend backend;
  ParameterStore store(&backend);
  VectorTensor* a = store.createVector(3, true);
  DenseMatrix* b = store.createMatrix(2, 2, true);
  VectorTensor* c = store.createVector(1);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->id(), 0);
  EXPECT_EQ(b->id(), 1);
  EXPECT_EQ(c->id(), 2);
  EXPECT_EQ(store.find(1), b);
  EXPECT_EQ(store.find(3), nullptr);
  EXPECT_EQ(store.find(-1), nullptr);
  EXPECT_EQ(b->owner(), &store);
  EXPECT_EQ(b->backend(), &backend);
  EXPECT_EQ(store.tensorCount(), 3u);
}

TEST(ParameterStore, DestroyingTheStoreDestroysEveryTensor) {
  int live = 0;
  {
    PortableBackend backend;
    ParameterStore store(&backend);
    for (int i = 0; i < 5; ++i) store.adopt(std::make_unique<TrackedTensor>(live));
    EXPECT_EQ(live, 5);
  }
  EXPECT_EQ(live, 0);
}

TEST(ParameterStore, AMissingOptionalFactoryGivesNullAndUsesNoId) {
  PortableBackend backend;
  ParameterStore store(&backend);
  EXPECT_EQ(store.createQuantizedMatrix(4, 4, 16, 0, {1, 1, 1, 1}, nullptr, nullptr), nullptr);
  EXPECT_EQ(store.createBlockSparseMatrix(4, 4, 2, 2, 0, {}, {0, 0, 0}, nullptr), nullptr);
  EXPECT_EQ(store.createQuantizedBlockSparseMatrix(4, 4, 2, 2, 0, {}, {0, 0, 0}, 8, 0, {}, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(store.createBlockSparseMatrix(4, 4, 0, 2, 0, {}, {}, nullptr), nullptr);  // no block size
  EXPECT_EQ(store.tensorCount(), 0u);
  EXPECT_EQ(store.nextId(), 0);
  EXPECT_EQ(store.createVector(2)->id(), 0);
}

}  // namespace
}  // namespace morvanta
