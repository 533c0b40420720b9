#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

class HeadPairNode;
class LayerNode;
class OutputSpecNode;

// A three-layer trunk with two residual additions (h1 = L1(x), h2 = L2(h1)
// + h1, h3 = L3(h2) + h2) and N heads, each writing its a-output (wa
// values) and b-output (wb values, the widths of the OutputSpecNode) side
// by side into two output lists, one frame per trunk frame.
//
// Children: an OutputSpecNode, L1, L2, L3, then N HeadPairNodes; surplus
// children are ignored. L2, L3 and the head layers release one frame per
// input frame (latency 0), since the additions and the heads pair frames by
// position; the outputs hold as many frames as the trunk produced.
class ResidualHeadsNode : public GraphNode {
 public:
  ResidualHeadsNode(ComputeBackend* context, int p1, int heads) : GraphNode(context), p1_(p1), heads_(heads) {}

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& outputA, TensorList& outputB, TensorList& input);

  int firstParameter() const { return p1_; }
  int headCount() const { return heads_; }
  OutputSpecNode* outputSpec() const { return spec_; }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  int p1_, heads_;
  OutputSpecNode* spec_ = nullptr;
  LayerNode* l1_ = nullptr;
  LayerNode* l2_ = nullptr;
  LayerNode* l3_ = nullptr;
  std::vector<HeadPairNode*> headNodes_;
  TensorList h1_, h2_, h3_, a_, b_;
  OutputPool pool_;
  ShapeTally tally_;
};

}  // namespace morvanta
