#include "engine/modules/RecursiveFilterNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

RecursiveFilterNode::RecursiveFilterNode(ComputeBackend* context, float gain) : LayerNode(context), gain_(gain) {}

std::unique_ptr<GraphNode> RecursiveFilterNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<RecursiveFilterNode>(cloneContext(targetStore), gain_), targetStore);
}

bool RecursiveFilterNode::bindChildren() {
  coefficientTensor_ = nullptr;
  feedback_.clear();
  if (children.size() != 1) return false;
  VectorTensor* coefficients = vectorParam(child(0));
  if (coefficients == nullptr || coefficients->size() < 1) return false;
  coefficientTensor_ = coefficients;
  for (int j = 1; j < coefficients->size(); ++j) feedback_.push_back(coefficients->get(j));
  reset();
  return true;
}

void RecursiveFilterNode::reset() {
  resetChildren();
  history_.assign(feedback_.size(), 0.0f);
  newest_ = 0;
}

void RecursiveFilterNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(coefficientTensor_ != nullptr, "recursive filter used before a successful bind");
  const std::size_t n = input.size();
  const std::size_t order = history_.size();
  if (&output != &input) pool_.fit(output, n, 1, context());
  for (std::size_t i = 0; i < n; ++i) {
    float y = gain_ * input[i].get(0);
    for (std::size_t j = 0; j < order; ++j) y -= feedback_[j] * history_[(newest_ + j) % order];
    if (order > 0) {
      newest_ = (newest_ + order - 1) % order;
      history_[newest_] = y;
    }
    if (&output == &input && output[i].size() != 1) output[i].resize(1);
    output[i].set(0, y);
  }
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeRecursiveFilterNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t>) {
  float gain = 0.0f;
  if (!readSingleFiniteFloat(words, length, gain)) return nullptr;
  return std::make_unique<RecursiveFilterNode>(context, gain);
}

}  // namespace morvanta
