/*
 * Checks how nodes that wrap a tensor are copied. VectorParamNode and MatrixParamNode point to a
 * tensor owned by a ParameterStore: without a store the clone shares that tensor, and with one it
 * takes the tensor of the same id there, or is null if the kind or size differs. Ids follow
 * creation order, so a target store must be filled in the same order as the source before nodes
 * are cloned into it. OwnedMatrixNode holds its matrix itself, so its clone gets a new matrix with
 * the same values.
 */
#include "engine/modules/ParameterNodes.h"

#include <gtest/gtest.h>

#include "engine/modules/ParameterStore.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "support/RecordingBackend.h"

namespace morvanta {
namespace {

TEST(ParameterNodes, CloneWithoutAStoreRefersToTheSameTensor) {
  PortableBackend backend;
  ParameterStore store(&backend);
  VectorParamNode vector(store.createVector(4, true));
  MatrixParamNode matrix(store.createMatrix(2, 3, true));
  EXPECT_EQ(vector.context(), &backend);

  auto vectorCopy = vector.clone(nullptr);
  auto matrixCopy = matrix.clone(nullptr);
  ASSERT_TRUE(vectorCopy && matrixCopy);
  EXPECT_EQ(static_cast<VectorParamNode&>(*vectorCopy).tensor(), vector.tensor());
  EXPECT_EQ(static_cast<MatrixParamNode&>(*matrixCopy).matrix(), matrix.matrix());
  EXPECT_NE(static_cast<MatrixParamNode&>(*matrixCopy).denseMatrix(), nullptr);
}

TEST(ParameterNodes, CloneWithAStoreFindsTheTensorOfTheSameId) {
  PortableBackend first, second;
  ParameterStore source(&first), target(&second);
  // The same calls in the same order give both stores the same ids: 0 and 2 for the vectors, 1 for
  // the matrix.
  for (ParameterStore* store : {&source, &target}) {
    store->createVector(4, true);
    store->createMatrix(2, 3, true);
    store->createVector(5, true);
  }
  // find() returns the base type, so these casts are right only because of the creation order
  // above; id 2 is the vector of length 5.
  VectorParamNode vector(static_cast<VectorTensor*>(source.find(2)));
  MatrixParamNode matrix(static_cast<DenseMatrix*>(source.find(1)));

  auto vectorCopy = vector.clone(&target);
  auto matrixCopy = matrix.clone(&target);
  ASSERT_TRUE(vectorCopy && matrixCopy);
  EXPECT_EQ(static_cast<VectorParamNode&>(*vectorCopy).tensor(), target.find(2));
  EXPECT_EQ(static_cast<MatrixParamNode&>(*matrixCopy).matrix(), target.find(1));
  EXPECT_EQ(vectorCopy->context(), &second);
  EXPECT_EQ(matrixCopy->context(), &second);
}

TEST(ParameterNodes, CloneWithAStoreThatDoesNotMatchGivesNull) {
  PortableBackend first, second;
  ParameterStore source(&first);
  VectorTensor* vector = source.createVector(4, true);  // id 0
  DenseMatrix* matrix = source.createMatrix(2, 3, true);  // id 1
  VectorTensor* far = source.createVector(1, true);        // id 2
  VectorParamNode vectorNode(vector), farNode(far);
  MatrixParamNode matrixNode(matrix);

  ParameterStore swapped(&second);  // other interfaces under ids 0 and 1
  swapped.createMatrix(2, 3, true);
  swapped.createVector(4, true);
  EXPECT_EQ(vectorNode.clone(&swapped), nullptr);
  EXPECT_EQ(matrixNode.clone(&swapped), nullptr);
  EXPECT_EQ(farNode.clone(&swapped), nullptr);  // no id 2

  ParameterStore resized(&second);  // same interfaces, other sizes
  resized.createVector(5, true);
  // 3 x 2 has the same six elements as 2 x 3, so comparing element counts would not be enough to
  // refuse it.
  resized.createMatrix(3, 2, true);
  EXPECT_EQ(vectorNode.clone(&resized), nullptr);
  EXPECT_EQ(matrixNode.clone(&resized), nullptr);
}

TEST(ParameterNodes, OwnedMatrixCloneIsIndependentAndInFullPrecision) {
  test::RecordingBackend backend;
  auto matrix = backend.createMatrix(2, 2, true, true);
  matrix->set(1, 0, 3.5f);
  // Taken before the move, to show later that the node holds this very matrix and not a copy.
  WeightMatrix* raw = matrix.get();
  auto node = std::make_unique<OwnedMatrixNode>(std::move(matrix));
  EXPECT_EQ(matrix, nullptr);
  EXPECT_EQ(node->matrix(), raw);
  EXPECT_EQ(node->context(), &backend);

  // Drops the entry made by the source matrix, so that what follows was recorded by the clone.
  backend.matrixHalfAllowed.clear();
  auto copy = node->clone(nullptr);
  ASSERT_NE(copy, nullptr);
  // 3.5 would survive half precision unchanged, so the value check below cannot show the
  // precision; this flag does.
  EXPECT_EQ(backend.matrixHalfAllowed, (std::vector<bool>{false}));
  node.reset();  // the copy must not depend on the source
  auto& owned = static_cast<OwnedMatrixNode&>(*copy);
  ASSERT_NE(owned.denseMatrix(), nullptr);
  EXPECT_EQ(owned.denseMatrix()->get(1, 0), 3.5f);

  test::RecordingBackend other;
  ParameterStore store(&other);
  auto moved = owned.clone(&store);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->context(), &other);
  EXPECT_EQ(other.matrixHalfAllowed, (std::vector<bool>{false}));
}

}  // namespace
}  // namespace morvanta
