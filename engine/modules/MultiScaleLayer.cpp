/*
 * Runs frames through a stack of down-sampling stages and back up, adding each stage's activated
 * frames to the frames of the same width on the way up. bindChildren pairs the stages and gives
 * each a skip queue and frame lists. process can be called with successive chunks of a stream:
 * skip frames that find no partner in one call stay queued for a later one, so reset must run
 * before an unrelated stream. latency and producedWidth follow the same structure without
 * processing anything.
 */
#include "engine/modules/MultiScaleLayer.h"

#include <algorithm>
#include <climits>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/ConvNode.h"
#include "engine/modules/ElementwiseNode.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/SequentialNode.h"
#include "engine/modules/TransposedConvNode.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

MultiScaleLayer::MultiScaleLayer(ComputeBackend* context, std::int32_t width) : LayerNode(context), width_(width) {}

std::unique_ptr<GraphNode> MultiScaleLayer::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<MultiScaleLayer>(cloneContext(targetStore), width_), targetStore);
}

bool MultiScaleLayer::bindChildren() {
  stem_ = bottleneck_ = head_ = nullptr;
  activation_ = nullptr;
  down_.clear();
  up_.clear();
  if (children.size() != 6) return false;
  auto* stem = dynamic_cast<SequentialNode*>(child(0));
  auto* bottleneck = dynamic_cast<SequentialNode*>(child(1));
  auto* head = dynamic_cast<SequentialNode*>(child(2));
  auto* downList = dynamic_cast<GroupNode*>(child(3));
  auto* upList = dynamic_cast<GroupNode*>(child(4));
  auto* activation = dynamic_cast<ElementwiseNode*>(child(5));
  if (!stem || !bottleneck || !head || !downList || !upList || !activation) return false;
  // Stage s uses entry s of both lists, so their lengths must match. Two empty lists pass, and
  // process then goes from the stem straight to the bottleneck.
  if (downList->childCount() != upList->childCount()) return false;
  std::vector<ConvNode*> down;
  std::vector<TransposedConvNode*> up;
  for (std::size_t s = 0; s < downList->childCount(); ++s) {
    // A class derived from ConvNode is refused here, unlike in the up path, where dynamic_cast
    // accepts one derived from TransposedConvNode.
    auto* d = exactly<ConvNode>(downList->child(s));
    auto* u = dynamic_cast<TransposedConvNode*>(upList->child(s));
    if (d == nullptr || u == nullptr) return false;
    down.push_back(d);
    up.push_back(u);
  }
  // The skip frames of a stage are added into the frames its up layer takes,
  // and each up layer gives what the stage before it queues.
  for (std::size_t s = 0; s < down.size(); ++s) {
    // For example, if stage 0 gives 32 values and stage 1 turns 32 into 64, up layer 1 must take
    // 64 and give 32, and up layer 0 must take 32.
    if (down[s]->outputSize() != up[s]->inputSize()) return false;
    if (s > 0 && (down[s]->inputSize() != down[s - 1]->outputSize() || up[s]->outputSize() != up[s - 1]->inputSize()))
      return false;
  }
  stem_ = stem;
  bottleneck_ = bottleneck;
  head_ = head;
  activation_ = activation;
  down_ = std::move(down);
  up_ = std::move(up);
  skips_ = std::vector<FrameQueue>(down_.size());
  for (std::size_t s = 0; s < down_.size(); ++s) skips_[s].configure(down_[s]->outputSize());
  downFrames_ = std::vector<TensorList>(down_.size());
  upFrames_ = std::vector<TensorList>(up_.size());
  return true;
}

void MultiScaleLayer::reset() {
  // Frames left over from the previous stream would otherwise be added to the first frames of the
  // next.
  for (FrameQueue& queue : skips_) queue.clear();
  resetChildren();
}

// With two stages of stride 2, a latency of 1 in each down and up layer and 3 in the bottleneck,
// the sum runs 1, 3, 15, 19, 21 while the scale goes 2, 4, 2, 1.
int MultiScaleLayer::latency() const {
  if (bottleneck_ == nullptr) return 0;
  long long sum = 0;
  long long scale = 1;
  // Capping the sum and the scale at INT_MAX after each step keeps the next product with an int
  // within 64 bits and the final cast in range.
  const auto saturate = [](long long v) { return std::min<long long>(v, INT_MAX); };
  for (const ConvNode* d : down_) {
    sum = saturate(sum + scale * d->latency());
    scale = saturate(scale * d->strideNumerator());
  }
  sum = saturate(sum + scale * bottleneck_->latency());
  for (const TransposedConvNode* u : up_) {
    sum = saturate(sum + scale * u->latency());
    scale /= std::max(1, u->strideDenominator());
  }
  return static_cast<int>(sum);
}

int MultiScaleLayer::producedWidth(int width) const {
  if (head_ == nullptr) return kAnyWidth;
  // Negative values pass without a comparison, so kRefusedWidth is tested separately in the loop
  // below.
  const auto fitsSkip = [](int w, const ConvNode* down) { return w < 0 || w == down->outputSize(); };
  width = stem_->widthAfter(width);
  for (const ConvNode* down : down_) width = down->widthAfter(width);
  width = bottleneck_->widthAfter(width);
  // Counts an unsigned index down: the test runs before the decrement, so the body sees the last
  // stage first, then down to 0, and is skipped when there are no stages.
  for (std::size_t s = down_.size(); s-- > 0;) {
    if (width == kRefusedWidth || !fitsSkip(width, down_[s])) return kRefusedWidth;
    width = up_[s]->widthAfter(width);
  }
  return head_->widthAfter(width);
}

void MultiScaleLayer::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(head_ != nullptr, "multi-scale layer used before a successful bind");
  stem_->process(stemFrames_, input);
  TensorList* current = &stemFrames_;
  for (std::size_t s = 0; s < down_.size(); ++s) {
    down_[s]->process(downFrames_[s], *current);
    TensorList& frames = downFrames_[s];
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Both branches leave the activated values in two places: in the queue for the way up, and
      // in frames as input of the next stage.
      if (activation_->processesInPlace()) {
        activation_->apply(frames[i], frames[i]);
        skips_[s].pushCopy(frames[i], context());
      } else {
        VectorTensor& queued = skips_[s].push(context());
        activation_->apply(queued, frames[i]);
        queued.copyTo(frames[i]);
      }
    }
    current = &frames;
  }
  bottleneck_->process(bottleneckFrames_, *current);
  current = &bottleneckFrames_;
  for (std::size_t s = down_.size(); s-- > 0;) {
    FrameQueue& queue = skips_[s];
    // With 3 current frames and 5 queued, the 3 oldest are used and 2 wait. Current frames beyond
    // the queue's length go on without a skip frame added.
    const std::size_t paired = std::min(current->size(), queue.size());
    for (std::size_t i = 0; i < paired; ++i) {
      // bindChildren does not compare the bottleneck's width with the last stage's, so a mismatch
      // is caught here before the addition.
      ENGINE_CHECK((*current)[i].size() == queue.frameSize(), "bottleneck width does not fit the skip frames");
      queue[i].combineInto((*current)[i]);
    }
    // Removed after the loop, because popping inside it would shift the positions that i refers
    // to. The oldest unpaired frame is then at the front for the next call.
    queue.popFront(paired);
    up_[s]->process(upFrames_[s], *current);
    current = &upFrames_[s];
  }
  head_->process(output, *current);
}

std::unique_ptr<GraphNode> makeMultiScaleLayer(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  // One word is required, but its value is kept without a range check; the processing takes its
  // widths from the children.
  if (!block.hasExactly(4)) return nullptr;
  return std::make_unique<MultiScaleLayer>(context, block.int32(0));
}

}  // namespace morvanta
