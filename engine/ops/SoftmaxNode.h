#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

class LayerNode;

// Two steps of the voice model. computeHeads: a trunk and two heads on one
// input. mix: J candidate vectors of M values weighted group by group: for
// each of G groups the J scores of that group become softmax weights, and
// the n = M / G elements of the group are the weighted sum of the
// candidates'; the result passes through the output layer.
//
// Parameters (unsigned 16-bit): Q1 and Q2 (read by PeakReferenceNode), M, G
// and E (carried for the owner). Children: exactly four LayerNodes: trunk,
// head X, head Y, output layer.
class SoftmaxNode : public GraphNode {
 public:
  struct Shape {
    int q1 = 0;
    int m = 0;
    int q2 = 0;
    int groups = 0;
    int e = 0;
  };

  SoftmaxNode(ComputeBackend* context, const Shape& shape) : GraphNode(context), shape_(shape) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  void computeHeads(TensorList& headX, TensorList& headY, TensorList& input);
  // output takes the output layer's first frame for the mixture of `values`
  // weighted by `scores` (J tensors each, at least G and M elements).
  void mix(VectorTensor& output, const TensorList& scores, const TensorList& values);

  const Shape& shape() const { return shape_; }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  Shape shape_;
  LayerNode* trunk_ = nullptr;
  LayerNode* headX_ = nullptr;
  LayerNode* headY_ = nullptr;
  LayerNode* output_ = nullptr;
  TensorList trunkOut_, mixIn_, mixOut_;
  OutputPool pool_;
  std::vector<float> weights_, group_;
  ShapeTally tally_;
};

}  // namespace morvanta
