#pragma once

#include <memory>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class DenseMatrix;
class VectorTensor;
class WeightMatrix;

// Weight vectors and matrices appear in the tree as nodes of their own among
// the children of the layer that uses them. Layers take the tensor pointer in
// bindChildren and never process these nodes.
//
// VectorParamNode and MatrixParamNode refer to a tensor the model's
// ParameterStore owns; they are valid only while that store lives. Cloned
// with a target store, they look their tensor up there by its running id and
// answer null when the store holds nothing of the same interface and size
// under that id. OwnedMatrixNode owns its matrix and clones it in full
// precision.

class VectorParamNode : public GraphNode {
 public:
  explicit VectorParamNode(VectorTensor* tensor);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  VectorTensor* tensor() const { return tensor_; }

 private:
  VectorTensor* tensor_;
};

class MatrixParamNode : public GraphNode {
 public:
  explicit MatrixParamNode(WeightMatrix* matrix);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  WeightMatrix* matrix() const { return matrix_; }
  // The matrix as a DenseMatrix, or null when it is another kind.
  DenseMatrix* denseMatrix() const;

 private:
  WeightMatrix* matrix_;
};

class OwnedMatrixNode : public GraphNode {
 public:
  explicit OwnedMatrixNode(std::unique_ptr<WeightMatrix> matrix);
  ~OwnedMatrixNode() override;
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  WeightMatrix* matrix() const { return matrix_.get(); }
  DenseMatrix* denseMatrix() const;

 private:
  std::unique_ptr<WeightMatrix> matrix_;
};

}  // namespace morvanta
