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
class SoftmaxNode;

// The element-wise maxima B of J input vectors (K - 1 elements each), the
// tail B[a ...] expressed relative to the largest of the head B[0 .. a - 1]
// (a = the SoftmaxNode's Q1), passed through a layer.
//
// Parameters: K (> 1) and L (non-zero). Children: the output layer and a
// SoftmaxNode (exact type) whose Q1 is below K - 1 and Q2 below L; the
// SoftmaxNode's E is copied when bound (-1 before).
class PeakReferenceNode : public GraphNode {
 public:
  PeakReferenceNode(ComputeBackend* context, int k, int l) : GraphNode(context), k_(k), l_(l) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;
  void process(VectorTensor& output, const TensorList& inputs);

  int k() const { return k_; }
  int l() const { return l_; }
  int e() const { return e_; }
  SoftmaxNode* softmax() const { return softmax_; }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  int k_, l_;
  int e_ = -1;
  LayerNode* output_ = nullptr;
  SoftmaxNode* softmax_ = nullptr;
  std::vector<float> maxima_;
  TensorList work_, out_;
  OutputPool pool_;
  ShapeTally tally_;
};

}  // namespace morvanta
