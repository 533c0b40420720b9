/*
 * Runs two GRUs over a buffered stream, one in each direction, and joins their states frame by
 * frame. process only queues copies until the end of the stream, because the backward pass has to
 * start at the last frame. It then fills the front part of each output in a forward pass and the
 * rest in a backward pass.
 */
#include "engine/modules/BidirectionalGruNode.h"

#include "engine/modules/GruNode.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

BidirectionalGruNode::BidirectionalGruNode(ComputeBackend* context) : LayerNode(context) {}

std::unique_ptr<GraphNode> BidirectionalGruNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<BidirectionalGruNode>(cloneContext(targetStore)), targetStore);
}

bool BidirectionalGruNode::bindChildren() {
  // Cleared first, so a failed bind leaves the node unbound: process then stops at its check and
  // the widths are reported as kAnyWidth.
  forward_ = backward_ = nullptr;
  if (children.size() != 2) return false;
  auto* forward = dynamic_cast<GruNode*>(child(0));
  auto* backward = dynamic_cast<GruNode*>(child(1));
  // Both GRUs read the same queued frames, so their input sizes must match; the hidden sizes may
  // differ.
  if (forward == nullptr || backward == nullptr || forward->hiddenSize() < 1 || backward->hiddenSize() < 1 ||
      forward->inputSize() != backward->inputSize())
    return false;
  forward_ = forward;
  backward_ = backward;
  // Needs the two pointers set above, because reset takes the queue width and the state sizes from
  // them.
  reset();
  return true;
}

void BidirectionalGruNode::reset() {
  resetChildren();
  if (forward_ == nullptr) return;
  frames_.configure(forward_->inputSize());
  forwardHidden_ = context()->createVector(forward_->hiddenSize(), true);
  backwardHidden_ = context()->createVector(backward_->hiddenSize(), true);
}

int BidirectionalGruNode::acceptedWidth() const { return forward_ != nullptr ? forward_->inputSize() : kAnyWidth; }

int BidirectionalGruNode::producedWidth(int) const {
  return forward_ != nullptr ? forward_->hiddenSize() + backward_->hiddenSize() : kAnyWidth;
}

void BidirectionalGruNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(forward_ != nullptr, "bidirectional GRU used before a successful bind");
  for (std::size_t i = 0; i < input.size(); ++i) frames_.pushCopy(input[i], context());
  if (!input.endOfStream) {
    pool_.trim(output, 0);
    output.endOfStream = false;
    return;
  }

  const std::size_t count = frames_.size();
  const int front = forward_->hiddenSize();
  const int back = backward_->hiddenSize();
  pool_.fit(output, count, front + back, context());
  // Starting from zero here keeps the states of an earlier stream out of this one, even without a
  // reset between them.
  forwardHidden_->zero();
  backwardHidden_->zero();
  for (std::size_t i = 0; i < count; ++i) {
    forward_->step(*forwardHidden_, frames_[i]);
    VectorTensor& out = output[i];
    for (int j = 0; j < front; ++j) out.set(j, forwardHidden_->get(j));
  }
  // The test comes before the decrement, so the unsigned index never wraps in the body: count 3
  // visits 2, 1, 0 and count 0 visits nothing. With hidden sizes 3 and 2, this pass fills elements
  // 3 and 4.
  for (std::size_t k = count; k-- > 0;) {
    backward_->step(*backwardHidden_, frames_[k]);
    VectorTensor& out = output[k];
    for (int j = 0; j < back; ++j) out.set(front + j, backwardHidden_->get(j));
  }
  frames_.clear();
  output.endOfStream = true;
}

std::unique_ptr<GraphNode> makeBidirectionalGruNode(ComputeBackend* context, const std::uint32_t*, int,
                                                    std::vector<std::uint8_t>) {
  return std::make_unique<BidirectionalGruNode>(context);
}

}  // namespace morvanta
