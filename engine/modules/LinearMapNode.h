#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class VectorTensor;
class WeightMatrix;

// Applies a matrix to one vector, also in place. Children: exactly two
// OwnedMatrixNodes; the first is the map, the second is kept for the owner.
class LinearMapNode : public GraphNode {
 public:
  explicit LinearMapNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // A new scratch vector.
  void reset() override;
  bool bindChildren() override;

  // output = M input (+ the matrix's bias); output and input may be the same
  // vector.
  void apply(VectorTensor& output, const VectorTensor& input);

  WeightMatrix* matrix() const { return matrix_; }
  WeightMatrix* secondMatrix() const { return secondMatrix_; }

 private:
  WeightMatrix* matrix_ = nullptr;
  WeightMatrix* secondMatrix_ = nullptr;
  std::unique_ptr<VectorTensor> scratch_;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeLinearMapNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t> blob);

}  // namespace morvanta
