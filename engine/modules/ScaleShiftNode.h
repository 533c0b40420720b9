#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// y = scale * x + shift element by element. Children: two vector parameter
// nodes of equal size (scale, shift).
class ScaleShiftNode : public LayerNode {
 public:
  explicit ScaleShiftNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;

  // output = scale * input + shift; output must hold the scale's size.
  void applyOne(VectorTensor& output, const VectorTensor& input) const;
  // Frame width; 0 before a successful bind.
  int width() const;
  int acceptedWidth() const override { return scale_ != nullptr ? width() : kAnyWidth; }
  int producedWidth(int) const override { return scale_ != nullptr ? width() : kAnyWidth; }

 private:
  VectorTensor* scale_ = nullptr;
  VectorTensor* shift_ = nullptr;
  OutputPool pool_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeScaleShiftNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t> blob);

}  // namespace morvanta
