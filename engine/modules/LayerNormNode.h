#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/NormConfig.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// Normalises every frame by itself to zero mean and unit variance:
// (x - mean) / sqrt(variance + epsilon), then beta + gamma x that when
// affine. Without affine it takes no children; with it, two vector
// parameter nodes of equal size (gamma, beta).
class LayerNormNode : public LayerNode {
 public:
  LayerNormNode(ComputeBackend* context, const NormConfig& config);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;

  const NormConfig& config() const { return config_; }

 private:
  NormConfig config_;
  VectorTensor* gamma_ = nullptr;
  VectorTensor* beta_ = nullptr;
  OutputPool pool_;
};

// Exactly 5 bytes: epsilon (a finite float >= 0), then the affine bit.
std::unique_ptr<GraphNode> makeLayerNormNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t> blob);

}  // namespace morvanta
