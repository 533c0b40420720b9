/*
 * Answers the questions that layers ask about their children while binding, using type-tested
 * casts that turn a missing or wrong child into null or false instead of an error.
 */
#include "engine/modules/BindHelpers.h"

#include "engine/modules/EmptyNode.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/modules/SequentialNode.h"
#include "engine/tensor/DenseMatrix.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

VectorTensor* vectorParam(const GraphNode* child) {
  const auto* node = dynamic_cast<const VectorParamNode*>(child);
  return node != nullptr ? node->tensor() : nullptr;
}

WeightMatrix* matrixParam(const GraphNode* child) {
  const auto* node = dynamic_cast<const MatrixParamNode*>(child);
  return node != nullptr ? node->matrix() : nullptr;
}

DenseMatrix* denseMatrixParam(const GraphNode* child) { return dynamic_cast<DenseMatrix*>(matrixParam(child)); }

// A null child fails here, since only an EmptyNode counts as deliberately absent. The tensor is
// cleared first, so it is also null after a failure.
bool optionalVectorParam(const GraphNode* child, VectorTensor*& tensor) {
  tensor = nullptr;
  if (dynamic_cast<const EmptyNode*>(child) != nullptr) return true;
  tensor = vectorParam(child);
  return tensor != nullptr;
}

bool absentOrSized(const VectorTensor* vector, int size) { return vector == nullptr || vector->size() == size; }

// Asks with an unknown input width and folds a null layer and any negative answer into -1.
int knownOutputWidth(const LayerNode* layer) {
  const int width = layer != nullptr ? layer->widthAfter(LayerNode::kAnyWidth) : -1;
  return width >= 0 ? width : -1;
}

}  // namespace morvanta
