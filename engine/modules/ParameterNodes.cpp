/*
 * Wraps weight tensors as tree nodes, with two ways of cloning. Nodes that refer to a store's
 * tensor look up its counterpart in the target store, or share the same pointer when no target is
 * given; the owning node copies the matrix itself. A null clone means that no suitable counterpart
 * or copy was obtained.
 */
#include "engine/modules/ParameterNodes.h"

#include "engine/modules/ParameterStore.h"

namespace morvanta {
namespace {

ComputeBackend* backendOf(const TensorBase* tensor) { return tensor != nullptr ? tensor->backend() : nullptr; }

// The matrix under `source`'s id in `store`, if it has the same interface and shape.
WeightMatrix* findMatchingMatrix(const ParameterStore& store, const WeightMatrix& source) {
  auto* found = dynamic_cast<WeightMatrix*>(store.find(source.id()));
  if (found == nullptr || found->rows() != source.rows() || found->columns() != source.columns()) return nullptr;
  const bool sourceDense = dynamic_cast<const DenseMatrix*>(&source) != nullptr;
  // Both must be dense or both not: with equal shapes but different kinds, denseMatrix() would
  // answer null on one node and a pointer on the other.
  const bool foundDense = dynamic_cast<const DenseMatrix*>(found) != nullptr;
  return sourceDense == foundDense ? found : nullptr;
}

}  // namespace

VectorParamNode::VectorParamNode(VectorTensor* tensor) : GraphNode(backendOf(tensor)), tensor_(tensor) {}

std::unique_ptr<GraphNode> VectorParamNode::clone(ParameterStore* targetStore) const {
  if (targetStore == nullptr || tensor_ == nullptr) return std::make_unique<VectorParamNode>(tensor_);
  auto* found = dynamic_cast<VectorTensor*>(targetStore->find(tensor_->id()));
  // An id alone does not prove a match, since a store filled in another order may hold a different
  // tensor there.
  if (found == nullptr || found->size() != tensor_->size()) return nullptr;
  return std::make_unique<VectorParamNode>(found);
}

MatrixParamNode::MatrixParamNode(WeightMatrix* matrix) : GraphNode(backendOf(matrix)), matrix_(matrix) {}

std::unique_ptr<GraphNode> MatrixParamNode::clone(ParameterStore* targetStore) const {
  if (targetStore == nullptr || matrix_ == nullptr) return std::make_unique<MatrixParamNode>(matrix_);
  WeightMatrix* found = findMatchingMatrix(*targetStore, *matrix_);
  if (found == nullptr) return nullptr;
  return std::make_unique<MatrixParamNode>(found);
}

DenseMatrix* MatrixParamNode::denseMatrix() const { return dynamic_cast<DenseMatrix*>(matrix_); }

// The base is initialised before matrix_, so backendOf reads the pointer before the move empties
// it.
OwnedMatrixNode::OwnedMatrixNode(std::unique_ptr<WeightMatrix> matrix)
    : GraphNode(backendOf(matrix.get())), matrix_(std::move(matrix)) {}

// Defined here because the header only forward-declares WeightMatrix, and unique_ptr needs the
// full type to delete it.
OwnedMatrixNode::~OwnedMatrixNode() = default;

std::unique_ptr<GraphNode> OwnedMatrixNode::clone(ParameterStore* targetStore) const {
  if (!matrix_) return nullptr;
  ComputeBackend* target = targetStore != nullptr ? targetStore->backend() : matrix_->backend();
  std::unique_ptr<WeightMatrix> copy = matrix_->clone(target, VectorTensor::kFullPrecision);
  if (!copy) return nullptr;
  return std::make_unique<OwnedMatrixNode>(std::move(copy));
}

DenseMatrix* OwnedMatrixNode::denseMatrix() const { return dynamic_cast<DenseMatrix*>(matrix_.get()); }

}  // namespace morvanta
