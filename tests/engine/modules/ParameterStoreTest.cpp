/*
 * Checks the ownership and numbering rules of ParameterStore. The store owns the tensors it
 * accepts, numbers them 0, 1, 2 in order of adoption and destroys them with itself. A create call
 * that fails returns null and leaves the count and the next id alone, so the ids stay without
 * gaps.
 */
#include <gtest/gtest.h>

#include "engine/modules/ParameterStore.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "support/BareBackend.h"

namespace morvanta {
namespace {

// Counts its living instances in an int of the caller, which must outlive each tensor because the
// destructor still writes to it.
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
    // The store is declared after the back end and so is destroyed before it; live sits outside
    // the scope to be read afterwards.
    PortableBackend backend;
    ParameterStore store(&backend);
    for (int i = 0; i < 5; ++i) store.adopt(std::make_unique<TrackedTensor>(live));
    EXPECT_EQ(live, 5);
  }
  EXPECT_EQ(live, 0);
}

TEST(ParameterStore, AMissingOptionalFactoryOrARefusedTensorGivesNullAndUsesNoId) {
  const std::int16_t codes[16] = {};
  const float blocks[8] = {};
  // Blocks of 2 x 2 in a 2 x 2 grid make a 4 x 4 matrix. Its two stored blocks need 2 * 4 = 8
  // floats, and the dense 4 x 4 matrix needs 16 codes.
  const BlockSparsePattern pattern{2, 2, 2, 2, {1, 0}, {0, 1, 2}};
  test::BareBackend bare;
  ParameterStore offersNothing(&bare);
  EXPECT_EQ(offersNothing.createQuantizedMatrix(4, 4, 16, 0, {1, 1, 1, 1}, codes, nullptr), nullptr);
  EXPECT_EQ(offersNothing.createBlockSparseMatrix(pattern, blocks), nullptr);
  EXPECT_EQ(offersNothing.createQuantizedBlockSparseMatrix(pattern, 16, 0, {1, 1, 1, 1}, codes, nullptr), nullptr);
  EXPECT_EQ(offersNothing.tensorCount(), 0u);

  PortableBackend backend;
  ParameterStore store(&backend);
  EXPECT_EQ(store.createQuantizedMatrix(4, 4, 12, 0, {1, 1, 1, 1}, codes, nullptr), nullptr);  // 12-bit codes
  BlockSparsePattern noBlockSize = pattern;
  noBlockSize.blockRows = 0;
  EXPECT_EQ(store.createBlockSparseMatrix(noBlockSize, blocks), nullptr);
  EXPECT_EQ(store.createQuantizedBlockSparseMatrix(pattern, 16, 0, {1, 1}, codes, nullptr), nullptr);  // 2 scales
  EXPECT_EQ(store.tensorCount(), 0u);
  EXPECT_EQ(store.nextId(), 0);
  EXPECT_EQ(store.createVector(2)->id(), 0);
}

}  // namespace
}  // namespace morvanta
