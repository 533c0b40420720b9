#pragma once

// Child casts shared by the layers' bindChildren(): each answers the tensor a
// parameter child holds, or null when the child is absent, of another class
// or holds no tensor.

namespace morvanta {

class DenseMatrix;
class GraphNode;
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

// The width of the frames a layer emits when it can be told without running
// it (a LinearNode, or a SequentialNode ending in one); -1 when unknown.
int knownOutputWidth(const LayerNode* layer);

}  // namespace morvanta
