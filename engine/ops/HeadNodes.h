#pragma once

// The configuration nodes of the residual heads: OutputSpecNode (the widths
// of a head's two outputs and the scaler with which an owner normalises the
// frames it feeds to the heads) and HeadPairNode (the two output layers of
// one head).

#include <memory>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class FeatureNormalizer;
class LayerNode;

class OutputSpecNode : public GraphNode {
 public:
  OutputSpecNode(ComputeBackend* context, int widthA, int widthB)
      : GraphNode(context), widthA_(widthA), widthB_(widthB) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // Exactly one child, a FeatureNormalizer.
  bool bindChildren() override;

  int widthA() const { return widthA_; }
  int widthB() const { return widthB_; }
  FeatureNormalizer* scaler() const { return scaler_; }

 private:
  int widthA_, widthB_;
  FeatureNormalizer* scaler_ = nullptr;
};

class HeadPairNode : public GraphNode {
 public:
  explicit HeadPairNode(ComputeBackend* context) : GraphNode(context) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // Exactly two LayerNodes: the a-layer and the b-layer.
  bool bindChildren() override;

  LayerNode* a() const { return a_; }
  LayerNode* b() const { return b_; }

 private:
  LayerNode* a_ = nullptr;
  LayerNode* b_ = nullptr;
};

}  // namespace morvanta
