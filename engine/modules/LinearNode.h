#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

class WeightMatrix;

// y = W x + b for every frame. Children: a matrix parameter node (the
// weights), optionally a vector parameter node or an EmptyNode (the bias).
// The whole block goes to the matrix's batched product in one call.
class LinearNode : public LayerNode {
 public:
  explicit LinearNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;

  // output = W input + b, or output += W input + b when `accumulate`; output
  // must already hold outputSize() elements.
  void applyOne(VectorTensor& output, const VectorTensor& input, bool accumulate) const;
  int inputSize() const;
  int outputSize() const;
  int acceptedWidth() const override;
  int producedWidth(int width) const override;

 private:
  WeightMatrix* weights_ = nullptr;
  VectorTensor* bias_ = nullptr;
  OutputPool pool_;
  std::vector<VectorTensor*> outputs_;
  std::vector<const VectorTensor*> inputs_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeLinearNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                          std::vector<std::uint8_t> blob);

}  // namespace morvanta
