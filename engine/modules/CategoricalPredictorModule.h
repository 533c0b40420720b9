#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"

namespace morvanta {

class LayerNode;
class MultiHeadCategoricalSampler;
class NormalizerRefNode;
class VectorTensor;

// Binds a categorical predictor: a NormalizerRefNode, three LayerNodes, a
// MultiHeadCategoricalSampler and a LayerNode (exactly 6 children), with two
// work vectors of 25 values and two factors of 1.0 for its owner.
class CategoricalPredictorModule : public GraphNode {
 public:
  static constexpr int kVectorWidth = 25;

  explicit CategoricalPredictorModule(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  NormalizerRefNode* normalizer() const { return normalizer_; }
  // Children 1, 2, 3 and 5.
  const std::array<LayerNode*, 4>& layers() const { return layers_; }
  MultiHeadCategoricalSampler* head() const { return head_; }
  VectorTensor* firstVector() const { return vectors_[0].get(); }
  VectorTensor* secondVector() const { return vectors_[1].get(); }

  std::array<TensorList, 4> lists;
  float firstFactor = 1.0f;
  float secondFactor = 1.0f;

 private:
  NormalizerRefNode* normalizer_ = nullptr;
  std::array<LayerNode*, 4> layers_{};
  MultiHeadCategoricalSampler* head_ = nullptr;
  std::array<std::unique_ptr<VectorTensor>, 2> vectors_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeCategoricalPredictorModule(ComputeBackend* context, const std::uint32_t* words,
                                                          int length, std::vector<std::uint8_t> blob);

}  // namespace morvanta
