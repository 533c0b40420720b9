/*
 * Offers two separate calls on one set of bound layers: computeHeads runs a single trunk pass and
 * hands its frames to both heads, while mix blends candidate vectors with softmax weights and
 * sends the one blended frame through the output layer. Binding must succeed before either call,
 * as it sets the layer pointers and sizes the mixing frame. Short or missing input to the blend is
 * tallied and mixed as far as it reaches.
 */
#include "engine/ops/SoftmaxNode.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/LayerNode.h"
#include "engine/modules/LogSoftmaxNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

std::unique_ptr<GraphNode> SoftmaxNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<SoftmaxNode>(cloneContext(targetStore), shape_), targetStore);
}

void SoftmaxNode::reset() {
  resetChildren();
  pool_.trim(trunkOut_, 0);
  trunkOut_.endOfStream = false;
}

bool SoftmaxNode::bindChildren() {
  trunk_ = headX_ = headY_ = output_ = nullptr;
  if (children.size() != 4) return false;
  LayerNode* layers[4];
  for (std::size_t i = 0; i < 4; ++i) {
    layers[i] = dynamic_cast<LayerNode*>(child(i));
    if (layers[i] == nullptr) return false;
  }
  if (!acceptsWidth(layers[3], shape_.m)) return false;
  trunk_ = layers[0];
  headX_ = layers[1];
  headY_ = layers[2];
  output_ = layers[3];
  pool_.fit(mixIn_, 1, shape_.m, context());
  // Each mix is a complete one-frame stream; reset leaves this list alone, so the flag and the
  // frame's size last until the next bind.
  mixIn_.endOfStream = true;
  return true;
}

void SoftmaxNode::computeHeads(TensorList& headX, TensorList& headY, TensorList& input) {
  trunk_->process(trunkOut_, input);
  headX_->process(headX, trunkOut_);
  headY_->process(headY, trunkOut_);
}

void SoftmaxNode::mix(VectorTensor& output, const TensorList& scores, const TensorList& values) {
  std::size_t j = scores.size();
  if (values.size() != j) {
    tally_.note();
    j = std::min(j, values.size());
  }
  // Weights lie candidate by candidate: with G = 2, candidate 2's weight for group 1 is at index 2
  // * 2 + 1 = 5.
  const int g = shape_.groups, m = shape_.m, n = m / g;
  weights_.resize(j * static_cast<std::size_t>(g));
  group_.resize(j);
  for (int i = 0; i < g; ++i) {
    for (std::size_t c = 0; c < j; ++c) {
      if (scores[c].size() > i) {
        group_[c] = scores[c].get(i);
      } else {
        tally_.note();
        group_[c] = 0.0f;
      }
    }
    // Normalises across the candidates within one group, so the J weights of a group sum to 1: two
    // equal scores give 0.5 each, and values 2 and 4 then mix to 3.
    logSoftmaxInPlace(group_.data(), static_cast<int>(j));
    for (std::size_t c = 0; c < j; ++c)
      weights_[c * static_cast<std::size_t>(g) + static_cast<std::size_t>(i)] = std::exp(group_[c]);
  }
  VectorTensor& t = mixIn_[0];
  t.zero();
  float* out = t.writeData();
  for (int i = 0; i < g; ++i) {
    for (std::size_t c = 0; c < j; ++c) {
      const VectorTensor& value = values[c];
      if (value.size() < m) tally_.note();
      const float w = weights_[c * static_cast<std::size_t>(g) + static_cast<std::size_t>(i)];
      // With M = 6 and G = 2, group 1 covers elements 3 .. 5; a candidate of only 4 elements adds
      // just element 3.
      const int end = std::min((i + 1) * n, value.size());
      for (int e = i * n; e < end; ++e) {
        const float sum = value.get(e) * w + (out != nullptr ? out[e] : t.get(e));
        if (out != nullptr)
          out[e] = sum;
        else
          t.set(e, sum);
      }
    }
  }
  output_->process(mixOut_, mixIn_);
  if (mixOut_.empty()) {
    tally_.note();
    output.zero();
    return;
  }
  tally_.copyWhole(output, mixOut_[0]);
}

// Exactly 10 bytes: unsigned 16-bit Q1, M, Q2, G, E; Q1, M, Q2 and G
// non-zero, M divisible by G, E even and at least 3.
std::unique_ptr<GraphNode> makeSoftmaxNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                           std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(10)) return nullptr;
  SoftmaxNode::Shape shape{halfWord(block, 0), halfWord(block, 1), halfWord(block, 2), halfWord(block, 3),
                           halfWord(block, 4)};
  if (shape.q1 == 0 || shape.m == 0 || shape.q2 == 0 || shape.groups == 0) return nullptr;
  // M = 10 with G = 4 is refused: n would round down to 2 and elements 8 and 9 would belong to no
  // group.
  if (shape.m % shape.groups != 0 || shape.e < 3 || shape.e % 2 != 0) return nullptr;
  return std::make_unique<SoftmaxNode>(context, shape);
}

}  // namespace morvanta
