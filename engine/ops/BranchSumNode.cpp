/*
 * Feeds one input through two layers and adds the results frame by frame. The first layer writes
 * to a work list kept between calls, the second straight into the output, and the sum is formed
 * there. Both layer pointers come from bindChildren, so process needs a successful bind first.
 */
#include "engine/ops/BranchSumNode.h"

#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/ops/TensorPairNode.h"

namespace morvanta {

std::unique_ptr<GraphNode> BranchSumNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<BranchSumNode>(cloneContext(targetStore), first_, second_), targetStore);
}

void BranchSumNode::reset() {
  resetChildren();
  // The work list outlives a call, so its frames and end flag are cleared along with the children.
  pool_.trim(work_, 0);
  work_.endOfStream = false;
}

bool BranchSumNode::bindChildren() { return bindLayerPair(*this, branch1_, branch2_); }

void BranchSumNode::process(TensorList& output, TensorList& input) {
  branch1_->process(work_, input);
  // Branch 2 reads the same list after branch 1, so branch 1 must leave the input frames
  // unchanged.
  branch2_->process(output, input);
  const std::size_t common = std::min(output.size(), work_.size());
  // With 5 output and 4 work frames, one mismatch is noted, frames 0 to 3 are summed and frame 4
  // stays as branch 2 made it. Surplus frames of branch 1 are dropped.
  if (common != output.size() || common != work_.size()) tally_.note();
  for (std::size_t i = 0; i < common; ++i) tally_.add(output[i], work_[i]);
  output.endOfStream = input.endOfStream;
}

int BranchSumNode::producedWidth(int width) const {
  // Before a bind nothing is known about the widths, so none is ruled out.
  if (branch1_ == nullptr || branch2_ == nullptr) return kAnyWidth;
  // Branch 1 is asked only whether it refuses the width; its own output width is not compared with
  // branch 2's.
  if (branch1_->widthAfter(width) == kRefusedWidth) return kRefusedWidth;
  return branch2_->widthAfter(width);
}

// Exactly 8 bytes: two signed 32-bit values, each at least 1.
std::unique_ptr<GraphNode> makeBranchSumNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(8)) return nullptr;
  const std::int32_t first = block.int32(0), second = block.int32(1);
  if (first < 1 || second < 1) return nullptr;
  return std::make_unique<BranchSumNode>(context, first, second);
}

}  // namespace morvanta
