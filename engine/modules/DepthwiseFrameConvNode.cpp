/*
 * Filters a stream of frames channel by channel with a sliding window over a queue. process()
 * queues the block, repeats the edge frames where the stream starts or ends, and releases one
 * output per full window; unfinished windows wait in the queue for the next call. primed_ and
 * ended_ make each edge padding happen once per stream, and reset() starts a new stream.
 */
#include "engine/modules/DepthwiseFrameConvNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/GroupNode.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

DepthwiseFrameConvNode::DepthwiseFrameConvNode(ComputeBackend* context) : LayerNode(context) {}

std::unique_ptr<GraphNode> DepthwiseFrameConvNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<DepthwiseFrameConvNode>(cloneContext(targetStore)), targetStore);
}

bool DepthwiseFrameConvNode::bindChildren() {
  taps_.clear();
  scale_ = bias_ = nullptr;
  if (children.size() != 3) return false;
  auto* group = dynamic_cast<GroupNode*>(child(0));
  VectorTensor* scale = vectorParam(child(1));
  VectorTensor* bias = vectorParam(child(2));
  if (group == nullptr || group->childCount() == 0 || scale == nullptr || bias == nullptr ||
      bias->size() != scale->size())
    return false;
  // Gathered locally so that a bad tap halfway through leaves the node unbound, with taps_ empty
  // and scale_ null.
  std::vector<VectorTensor*> taps;
  for (std::size_t i = 0; i < group->childCount(); ++i) {
    VectorTensor* tap = vectorParam(group->child(i));
    if (tap == nullptr || tap->size() != scale->size()) return false;
    taps.push_back(tap);
  }
  taps_ = std::move(taps);
  scale_ = scale;
  bias_ = bias;
  queue_.configure(scale_->size());
  reset();
  return true;
}

void DepthwiseFrameConvNode::reset() {
  resetChildren();
  primed_ = true;
  ended_ = false;
  // A reset before a successful bind has no frame size for the accumulator.
  if (scale_ == nullptr) return;
  queue_.clear();
  accumulator_ = context()->createVector(scale_->size(), true);
}

int DepthwiseFrameConvNode::acceptedWidth() const { return scale_ != nullptr ? scale_->size() : kAnyWidth; }

void DepthwiseFrameConvNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(scale_ != nullptr, "depthwise convolution used before a successful bind");
  const std::size_t k = taps_.size();
  // Front padding waits for the first real frame, as an empty block has nothing to copy.
  if (primed_ && !input.empty()) {
    ENGINE_CHECK(input[0].size() == queue_.frameSize(), "frame width does not fit the depthwise convolution");
    for (std::size_t c = 0; c < (k - 1) / 2; ++c) queue_.pushCopy(input[0], context());
    primed_ = false;
  }
  for (std::size_t i = 0; i < input.size(); ++i) queue_.pushCopy(input[i], context());
  // With 4 taps and 3 frames, 1 copy goes in front and 2 at the end: 6 queued frames hold 6 - 4 +
  // 1 = 3 windows, one per input frame. An empty queue has no last frame to repeat.
  if (input.endOfStream && !ended_ && !queue_.empty()) {
    for (std::size_t c = 0; c < k / 2; ++c) queue_.pushCopy(queue_[queue_.size() - 1], context());
    ended_ = true;
  }

  std::size_t produced = 0;
  while (queue_.size() >= k) {
    VectorTensor& out = pool_.at(output, produced++, scale_->size(), context());
    // The products are added into out, so it must start from zero.
    out.zero();
    for (std::size_t i = 0; i < k; ++i) {
      // accumulator_ holds the product of one tap and its frame, and is overwritten for the next
      // tap.
      taps_[i]->combine2(*accumulator_, queue_[i]);
      accumulator_->combineInto(out);
    }
    // Scaling comes before the bias, which must stay unscaled.
    scale_->combineInto2(out);
    bias_->combineInto(out);
    // Dropping one frame moves the window on by one; the other k - 1 frames are needed again.
    queue_.popFront(1);
  }
  // The frames left only complete windows that the end of the stream has cut off.
  if (ended_) queue_.clear();
  pool_.trim(output, produced);
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeDepthwiseFrameConvNode(ComputeBackend* context, const std::uint32_t*, int,
                                                      std::vector<std::uint8_t>) {
  return std::make_unique<DepthwiseFrameConvNode>(context);
}

}  // namespace morvanta
