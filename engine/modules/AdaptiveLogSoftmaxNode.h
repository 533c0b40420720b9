#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// Log-probabilities over a large class set split into a head and clusters.
// boundaries[0] classes belong to the head; cluster c covers classes
// boundaries[c] .. boundaries[c + 1] - 1. The head layer (child 0) scores the
// head classes plus one score per cluster; each cluster layer (the children
// of the GroupNode child 1) scores its own range. Each input frame gives one
// frame of boundaries.back() log-probabilities whose exponentials sum to 1.
class AdaptiveLogSoftmaxNode : public LayerNode {
 public:
  AdaptiveLogSoftmaxNode(ComputeBackend* context, int declaredSize, std::vector<int> boundaries);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // Two children: the head LayerNode and a GroupNode of cluster LayerNodes,
  // one per boundary after the first; 0 < b0 <= b1 <= ...; a head whose
  // output width is known must emit at least b0 + clusters values and a
  // cluster at least its range.
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;

  const std::vector<int>& boundaries() const { return boundaries_; }
  int declaredSize() const { return declaredSize_; }
  // Every frame goes to the head and to each cluster.
  int producedWidth(int width) const override;

 private:
  // The first vector of `list`, checked to hold at least `width` values.
  static const VectorTensor& firstFrame(const TensorList& list, int width);

  std::vector<int> boundaries_;
  int declaredSize_;
  LayerNode* head_ = nullptr;
  std::vector<LayerNode*> clusters_;
  TensorList headOutput_;
  std::vector<TensorList> clusterOutputs_;
  std::vector<float> headScores_;
  std::vector<float> clusterScores_;
  OutputPool pool_;
};

// Words: declaredSize (below 65536), k (1 .. 65535), then k boundaries; the
// block must be exactly 8 + 4 k bytes.
std::unique_ptr<GraphNode> makeAdaptiveLogSoftmaxNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                      std::vector<std::uint8_t> blob);

}  // namespace morvanta
