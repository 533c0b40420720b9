/*
 * Drives decoders that make one frame per input frame. process sizes the output and calls the
 * subclass's step in input order, because a step may depend on the frame fed back by the one
 * before it. reset must have run first, since it creates the fed-back vector that process checks
 * for.
 */
#include "engine/modules/AutoregressiveDecoder.h"

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

AutoregressiveDecoder::AutoregressiveDecoder(ComputeBackend* context, int frameWidth, std::int32_t auxiliaryWord,
                                             std::int32_t initialValue)
    : LayerNode(context), frameWidth_(frameWidth), auxiliaryWord_(auxiliaryWord), initialValue_(initialValue) {}

void AutoregressiveDecoder::reset() {
  previousFrame_ = context()->createVector(frameWidth_, true);
  // The division truncates toward zero, so an initialValue of 5 starts the elements at 2.0 and -5
  // starts them at -2.0.
  const float start = static_cast<float>(initialValue_ / 2);
  for (int i = 0; i < frameWidth_; ++i) previousFrame_->set(i, start);
  // Skipped before a bind, so an unbound decoder can still be reset.
  if (bound_) resetState();
  resetChildren();
}

void AutoregressiveDecoder::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(bound_ && previousFrame_, "decoder used before a successful bind");
  pool_.fit(output, input.size(), frameWidth_, context());
  output.endOfStream = input.endOfStream;
  for (std::size_t i = 0; i < input.size(); ++i) step(output[i], input[i]);
}

void AutoregressiveDecoder::stepWithState(VectorTensor* state, VectorTensor& output, const VectorTensor& input) {
  if (state != nullptr) state->zero();
  step(output, input);
}

VectorTensor* stepOneFrame(LayerNode& layer, TensorList& output, VectorTensor& input) {
  layer.processOne(output, &input, false);
  return output.empty() ? nullptr : &output[0];
}

bool emitsFramePerFrame(const LayerNode& layer) {
  return layer.latency() == 0 && layer.strideNumerator() == 1 && layer.strideDenominator() == 1;
}

}  // namespace morvanta
