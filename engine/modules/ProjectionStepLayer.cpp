/*
 * Computes each output from two linear maps, one on the current input and one on the input from
 * historyLength_ steps earlier. The factory bounds the sizes, bindChildren checks both maps
 * against them and resets, and step then keeps the history at historyLength_ frames between calls.
 */
#include "engine/modules/ProjectionStepLayer.h"

#include "engine/modules/Limits.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

ProjectionStepLayer::ProjectionStepLayer(ComputeBackend* context, int historyLength, int frameWidth, int stateWidth)
    : RecurrentStepLayer(context), historyLength_(historyLength), frameWidth_(frameWidth), stateWidth_(stateWidth) {}

std::unique_ptr<GraphNode> ProjectionStepLayer::clone(ParameterStore* targetStore) const {
  return finishClone(
      std::make_unique<ProjectionStepLayer>(cloneContext(targetStore), historyLength_, frameWidth_, stateWidth_),
      targetStore);
}

bool ProjectionStepLayer::bindChildren() {
  current_ = delayed_ = nullptr;
  if (children.size() != 2) return false;
  auto* current = dynamic_cast<LinearNode*>(child(0));
  auto* delayed = dynamic_cast<LinearNode*>(child(1));
  if (current == nullptr || delayed == nullptr) return false;
  for (const LinearNode* p : {current, delayed})
    if (p->inputSize() != frameWidth_ || p->outputSize() != stateWidth_) return false;
  // Must be set before reset(), which returns early while current_ is null and would leave the
  // history unfilled.
  current_ = current;
  delayed_ = delayed;
  history_.configure(frameWidth_);
  reset();
  return true;
}

void ProjectionStepLayer::reset() {
  resetChildren();
  if (current_ == nullptr) return;
  history_.clear();
  // Zero frames stand in for inputs before the first step, so history_[0] lags by the full length
  // from the start.
  for (int i = 0; i < historyLength_; ++i) history_.pushZero(context());
}

void ProjectionStepLayer::step(VectorTensor& output, const VectorTensor& input) {
  ENGINE_CHECK(current_ != nullptr, "projection step layer used before a successful bind");
  history_.pushCopy(input, context());
  current_->applyOne(output, input, false);
  // With a history length of 2, the third step holds x1, x2, x3 and reads x1; with 0 it reads the
  // input just pushed.
  delayed_->applyOne(output, history_[0], true);
  history_.popFront(1);
}

std::unique_ptr<GraphNode> makeProjectionStepLayer(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(12)) return nullptr;
  const std::int32_t history = block.int32(0);
  const std::int32_t frame = block.int32(1);
  const std::int32_t state = block.int32(2);
  if (history < 0 || history > limits::kMaxHistoryFrames) return nullptr;
  if (frame < 1 || frame > limits::kMaxWidth || state < 1 || state > limits::kMaxWidth) return nullptr;
  // The extra frame is the input that step pushes before it pops the oldest one; the product is
  // taken in 64 bits.
  if (static_cast<long long>(history + 1) * frame > limits::kMaxHistoryValues) return nullptr;
  return std::make_unique<ProjectionStepLayer>(context, history, frame, state);
}

}  // namespace morvanta
