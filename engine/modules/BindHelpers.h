#pragma once

// Child casts shared by the layers' bindChildren(): each answers the tensor a
// parameter child holds, or null when the child is absent, of another class
// or holds no tensor.

#include <typeinfo>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class DenseMatrix;
class LayerNode;
class VectorTensor;
class WeightMatrix;

VectorTensor* vectorParam(const GraphNode* child);
WeightMatrix* matrixParam(const GraphNode* child);
DenseMatrix* denseMatrixParam(const GraphNode* child);

// An optional vector child: an EmptyNode gives true and null, a
// VectorParamNode with a tensor gives true and its tensor, anything else false.
bool optionalVectorParam(const GraphNode* child, VectorTensor*& tensor);

// True when `vector` is null or has exactly `size` elements.
bool absentOrSized(const VectorTensor* vector, int size);

// `node` as a T when its dynamic type is T itself (a subclass does not
// qualify), else null.
template <typename T>
T* exactly(GraphNode* node) {
  return node != nullptr && typeid(*node) == typeid(T) ? static_cast<T*>(node) : nullptr;
}

// The width of the frames a layer emits when it can be told without running
// it, whatever its input (LayerNode::widthAfter); -1 when unknown.
int knownOutputWidth(const LayerNode* layer);

}  // namespace morvanta
