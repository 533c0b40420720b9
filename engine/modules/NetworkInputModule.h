#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class CategoryEncoderNode;
class FeatureNormalizer;
class LinearMapNode;
class VectorTensor;

// Binds the model's input encoders: a CategoryEncoderNode, a LinearMapNode
// and two FeatureNormalizers (exactly 4 children), and makes the input
// vector of width() - 8 = 64 values. The width is always 72.
class NetworkInputModule : public GraphNode {
 public:
  static constexpr int kWidth = 72;

  NetworkInputModule(ComputeBackend* context, bool enabled, std::int32_t count);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  bool enabled() const { return enabled_; }
  std::int32_t count() const { return count_; }
  int width() const { return width_; }
  CategoryEncoderNode* encoder() const { return encoder_; }
  LinearMapNode* inputMap() const { return inputMap_; }
  FeatureNormalizer* firstNormalizer() const { return first_; }
  FeatureNormalizer* secondNormalizer() const { return second_; }
  VectorTensor* inputVector() const { return inputVector_.get(); }

 private:
  std::int32_t count_;
  bool enabled_;
  int width_ = kWidth;
  CategoryEncoderNode* encoder_ = nullptr;
  LinearMapNode* inputMap_ = nullptr;
  FeatureNormalizer* first_ = nullptr;
  FeatureNormalizer* second_ = nullptr;
  std::unique_ptr<VectorTensor> inputVector_;
};

// Exactly 8 bytes: word 0 non-zero = enabled, word 1 = count.
std::unique_ptr<GraphNode> makeNetworkInputModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);

}  // namespace morvanta
