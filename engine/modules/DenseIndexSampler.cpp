/*
 * Supplies the class scores for drawing an index by passing the input through one LinearNode
 * child. bindChildren() must succeed before computeScores(), which relies on projection_; until
 * then classCount() is 0.
 */
#include "engine/modules/DenseIndexSampler.h"

#include "engine/modules/LinearNode.h"

namespace morvanta {

DenseIndexSampler::DenseIndexSampler(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> DenseIndexSampler::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<DenseIndexSampler>(cloneContext(targetStore));
  // Has to precede the return, where ownership of the copy moves into finishClone().
  copy->copyConfiguration(*this);
  return finishClone(std::move(copy), targetStore);
}

bool DenseIndexSampler::bindChildren() {
  projection_ = nullptr;
  // Done ahead of the checks, so a failed bind keeps neither the old projection nor scores made
  // with it.
  dropScores();
  if (children.size() != 1) return false;
  auto* projection = dynamic_cast<LinearNode*>(child(0));
  // An output width below 1 would leave no class to draw.
  if (projection == nullptr || projection->outputSize() < 1) return false;
  projection_ = projection;
  return true;
}

int DenseIndexSampler::classCount() const { return projection_ != nullptr ? projection_->outputSize() : 0; }

void DenseIndexSampler::computeScores(VectorTensor& scores, const VectorTensor& input) {
  projection_->applyOne(scores, input, false);
}

std::unique_ptr<GraphNode> makeDenseIndexSampler(ComputeBackend* context, const std::uint32_t*, int,
                                                 std::vector<std::uint8_t>) {
  return std::make_unique<DenseIndexSampler>(context);
}

}  // namespace morvanta
