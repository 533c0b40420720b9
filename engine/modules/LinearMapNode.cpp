/*
 * Multiplies single vectors by a bound matrix. bindChildren() finds the matrices and calls
 * reset(), which sizes the scratch vector that apply() needs when input and output are the same
 * object.
 */
#include "engine/modules/LinearMapNode.h"

#include "engine/modules/ParameterNodes.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/WeightMatrix.h"

namespace morvanta {

LinearMapNode::LinearMapNode(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> LinearMapNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<LinearMapNode>(cloneContext(targetStore)), targetStore);
}

bool LinearMapNode::bindChildren() {
  // Cleared first, so after a failed bind apply() stops at its check instead of using a matrix
  // from an earlier bind.
  matrix_ = secondMatrix_ = nullptr;
  if (children.size() != 2) return false;
  auto* first = dynamic_cast<OwnedMatrixNode*>(child(0));
  auto* second = dynamic_cast<OwnedMatrixNode*>(child(1));
  if (first == nullptr || second == nullptr || first->matrix() == nullptr || second->matrix() == nullptr) return false;
  matrix_ = first->matrix();
  secondMatrix_ = second->matrix();
  // Must follow the assignment of matrix_, whose column count sizes the scratch vector.
  reset();
  return true;
}

void LinearMapNode::reset() {
  resetChildren();
  // Holds the input of an in-place call.
  if (matrix_ != nullptr) scratch_ = context()->createVector(matrix_->columns(), false);
}

void LinearMapNode::apply(VectorTensor& output, const VectorTensor& input) {
  ENGINE_CHECK(matrix_ != nullptr, "linear map used before a successful bind");
  // For an in-place call both conditions apply to one vector, so the matrix must be square.
  ENGINE_CHECK(input.size() == matrix_->columns() && output.size() == matrix_->rows(),
               "vector width does not fit the linear map");
  if (&output != &input) {
    applyLinear(*matrix_, output, input);
    return;
  }
  // Each output element depends on the whole input, so the input is copied before the output
  // overwrites it.
  input.copyTo(*scratch_);
  applyLinear(*matrix_, output, *scratch_);
}

std::unique_ptr<GraphNode> makeLinearMapNode(ComputeBackend* context, const std::uint32_t*, int,
                                             std::vector<std::uint8_t>) {
  return std::make_unique<LinearMapNode>(context);
}

}  // namespace morvanta
