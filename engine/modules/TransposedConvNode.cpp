/*
 * Overlaps scaled copies of each input frame in a queue of unfinished output frames and emits the
 * front ones once they are complete. The queue and the held gap carry over between calls to
 * process, so blocks of one stream must arrive in order, and reset prepares the node for a new
 * stream after binding.
 */
#include "engine/modules/TransposedConvNode.h"

#include <algorithm>

#include "engine/modules/ParameterWords.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/WeightMatrix.h"

namespace morvanta {

TransposedConvNode::TransposedConvNode(ComputeBackend* context, const ConvConfig& config)
    : ConvNodeBase(context, config) {}

std::unique_ptr<GraphNode> TransposedConvNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<TransposedConvNode>(cloneContext(targetStore), config_), targetStore);
}

void TransposedConvNode::reset() {
  resetChildren();
  heldGapFrames_ = 0;
  ended_ = false;
  if (!bound_) return;
  // With span 3 and stride 2 one zero frame is queued. Each input then tops the queue up to 3,
  // emits 2 and leaves 1.
  pending_.configure(outputSize());
  // The frames that earlier inputs reach beyond the next input's first output.
  for (int i = 0; i < config_.span() - config_.stride; ++i) pending_.pushZero(context());
}

void TransposedConvNode::emit(TensorList& output, std::size_t index, const VectorTensor& frame) {
  VectorTensor& out = pool_.at(output, index, outputSize(), context());
  frame.copyTo(out);
  if (bias_ != nullptr) bias_->combineInto(out);
}

void TransposedConvNode::emitBiasOnly(TensorList& output, std::size_t index) {
  VectorTensor& out = pool_.at(output, index, outputSize(), context());
  out.zero();
  if (bias_ != nullptr) bias_->combineInto(out);
}

void TransposedConvNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(bound_, "transposed convolution used before a successful bind");
  const int span = config_.span();
  const std::size_t stride = static_cast<std::size_t>(config_.stride);
  const std::size_t dilation = static_cast<std::size_t>(config_.dilation);
  // With span 2 and stride 5 only 2 frames come from the window; the other 3 become the held gap.
  const std::size_t fresh = static_cast<std::size_t>(std::min(config_.stride, span));
  std::size_t emitted = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const VectorTensor& frame = input[i];
    ENGINE_CHECK(frame.size() == inputSize(), "frame width does not fit the transposed convolution");
    for (; heldGapFrames_ > 0; --heldGapFrames_) emitBiasOnly(output, emitted++);
    // Normally the queue holds span - fresh frames here; after the end of a
    // stream it is empty and starts from silence.
    while (pending_.size() < static_cast<std::size_t>(span)) pending_.pushZero(context());
    // Taps add to what the queue holds, so new entries must be zero, and all `span` entries must
    // exist before the last tap is reached.
    for (std::size_t t = 0; t < taps_.size(); ++t) accumulateLinear(*taps_[t], pending_[t * dilation], frame);
    for (std::size_t f = 0; f < fresh; ++f) emit(output, emitted++, pending_[f]);
    pending_.popFront(fresh);
    heldGapFrames_ = static_cast<long long>(stride - fresh);
  }
  // The frames still queued can get no further input, so they are complete now. For span 3 and
  // stride 2, two inputs emit 4 frames and this adds the fifth. ended_ keeps a repeated end mark
  // from flushing again.
  if (input.endOfStream && !ended_) {
    for (std::size_t f = 0; f < pending_.size(); ++f) emit(output, emitted++, pending_[f]);
    pending_.clear();
    heldGapFrames_ = 0;
    ended_ = true;
  }
  pool_.trim(output, emitted);
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeTransposedConvNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  ConvConfig config;
  if (!readConvConfig(block, config) || config.padding != 0 || config.channels != 1) return nullptr;
  return std::make_unique<TransposedConvNode>(context, config);
}

}  // namespace morvanta
