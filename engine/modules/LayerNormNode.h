#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/NormNodeBase.h"

namespace morvanta {

// Normalises every frame by itself to zero mean and unit variance:
// (x - mean) / sqrt(variance + epsilon), then beta + gamma x that when
// affine, gamma and beta being vector parameter nodes of equal size.
class LayerNormNode : public NormNodeBase {
 public:
  using NormNodeBase::NormNodeBase;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void process(TensorList& output, TensorList& input) override;

 private:
  bool bindAffine(const GraphNode* gamma, const GraphNode* beta) override;
  void clearAffine() override { gamma_ = beta_ = nullptr; }

 public:
  // With affine, frames as wide as the scale.
  int acceptedWidth() const override;

 private:

  VectorTensor* gamma_ = nullptr;
  VectorTensor* beta_ = nullptr;
};

// Exactly 5 bytes: epsilon (a finite float >= 0), then the affine bit.
std::unique_ptr<GraphNode> makeLayerNormNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t> blob);

}  // namespace morvanta
