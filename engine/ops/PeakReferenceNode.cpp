#include "engine/ops/PeakReferenceNode.h"

#include <algorithm>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/ops/SoftmaxNode.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

std::unique_ptr<GraphNode> PeakReferenceNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<PeakReferenceNode>(cloneContext(targetStore), k_, l_), targetStore);
}

bool PeakReferenceNode::bindChildren() {
  output_ = nullptr;
  softmax_ = nullptr;
  e_ = -1;
  if (children.size() != 2) return false;
  auto* layer = dynamic_cast<LayerNode*>(child(0));
  auto* softmax = exactly<SoftmaxNode>(child(1));
  if (layer == nullptr || softmax == nullptr) return false;
  if (softmax->shape().q1 >= k_ - 1 || softmax->shape().q2 >= l_) return false;
  if (!acceptsWidth(layer, k_ - 1 - softmax->shape().q1)) return false;
  output_ = layer;
  softmax_ = softmax;
  e_ = softmax->shape().e;
  maxima_.assign(static_cast<std::size_t>(k_ - 1), 0.0f);
  pool_.fit(work_, 1, k_ - 1 - softmax->shape().q1, context());
  work_.endOfStream = true;
  return true;
}

void PeakReferenceNode::process(VectorTensor& output, const TensorList& inputs) {
  const int width = k_ - 1;
  std::fill(maxima_.begin(), maxima_.end(), 0.0f);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const VectorTensor& input = inputs[i];
    if (input.size() < width) tally_.note();
    const int n = std::min(width, input.size());
    for (int j = 0; j < n; ++j) {
      const float x = input.get(j);
      // Every element, the first included, keeps the largest value seen.
      maxima_[static_cast<std::size_t>(j)] = i == 0 ? x : std::max(maxima_[static_cast<std::size_t>(j)], x);
    }
  }
  const int a = softmax_->shape().q1;
  float r = maxima_[0];
  for (int j = 1; j < a; ++j) r = std::max(r, maxima_[static_cast<std::size_t>(j)]);
  VectorTensor& work = work_[0];
  for (int i = 0; i < width - a; ++i) work.set(i, maxima_[static_cast<std::size_t>(a + i)] - r);
  output_->process(out_, work_);
  if (out_.empty()) {
    tally_.note();
    output.zero();
    return;
  }
  tally_.copyWhole(output, out_[0]);
}

// Exactly 4 bytes: unsigned 16-bit K (> 1) and L (non-zero).
std::unique_ptr<GraphNode> makePeakReferenceNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return nullptr;
  const int k = halfWord(block, 0), l = halfWord(block, 1);
  if (k <= 1 || l == 0) return nullptr;
  return std::make_unique<PeakReferenceNode>(context, k, l);
}

}  // namespace morvanta
