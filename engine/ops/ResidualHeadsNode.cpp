#include "engine/ops/ResidualHeadsNode.h"

#include <algorithm>

#include "engine/modules/LayerNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/HeadNodes.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

std::unique_ptr<GraphNode> ResidualHeadsNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<ResidualHeadsNode>(cloneContext(targetStore), p1_, heads_), targetStore);
}

void ResidualHeadsNode::reset() {
  resetChildren();
  for (TensorList* list : {&h1_, &h2_, &h3_, &a_, &b_}) {
    pool_.trim(*list, 0);
    list->endOfStream = false;
  }
}

bool ResidualHeadsNode::bindChildren() {
  spec_ = nullptr;
  l1_ = l2_ = l3_ = nullptr;
  headNodes_.clear();
  const std::size_t n = static_cast<std::size_t>(heads_);
  if (children.size() < n + 4) return false;
  auto* spec = dynamic_cast<OutputSpecNode*>(child(0));
  auto* l1 = dynamic_cast<LayerNode*>(child(1));
  auto* l2 = dynamic_cast<LayerNode*>(child(2));
  auto* l3 = dynamic_cast<LayerNode*>(child(3));
  if (spec == nullptr || l1 == nullptr || l2 == nullptr || l3 == nullptr) return false;
  if (!framesAligned(*l2) || !framesAligned(*l3)) return false;
  if (static_cast<long long>(spec->widthA()) * heads_ > limits::kMaxWidth ||
      static_cast<long long>(spec->widthB()) * heads_ > limits::kMaxWidth)
    return false;
  // The three layers run in turn, then every head on the third's frames.
  const int trunkWidth = l3->widthAfter(l2->widthAfter(l1->widthAfter(LayerNode::kAnyWidth)));
  if (trunkWidth == LayerNode::kRefusedWidth) return false;
  std::vector<HeadPairNode*> headNodes;
  for (std::size_t j = 0; j < n; ++j) {
    auto* head = dynamic_cast<HeadPairNode*>(child(4 + j));
    if (head == nullptr || head->a() == nullptr || !framesAligned(*head->a()) || !framesAligned(*head->b()))
      return false;
    if (head->a()->widthAfter(trunkWidth) == LayerNode::kRefusedWidth ||
        head->b()->widthAfter(trunkWidth) == LayerNode::kRefusedWidth)
      return false;
    headNodes.push_back(head);
  }
  spec_ = spec;
  l1_ = l1;
  l2_ = l2;
  l3_ = l3;
  headNodes_ = std::move(headNodes);
  return true;
}

void ResidualHeadsNode::process(TensorList& outputA, TensorList& outputB, TensorList& input) {
  l1_->process(h1_, input);
  l2_->process(h2_, h1_);
  for (std::size_t k = 0; k < std::min(h1_.size(), h2_.size()); ++k) tally_.add(h2_[k], h1_[k]);
  l3_->process(h3_, h2_);
  for (std::size_t k = 0; k < std::min(h2_.size(), h3_.size()); ++k) tally_.add(h3_[k], h2_[k]);
  if (h2_.size() != h1_.size() || h3_.size() != h2_.size()) tally_.note();

  const std::size_t frames = h3_.size();
  const int wa = spec_->widthA(), wb = spec_->widthB();
  pool_.fit(outputA, frames, heads_ * wa, context());
  pool_.fit(outputB, frames, heads_ * wb, context());
  outputA.endOfStream = outputB.endOfStream = input.endOfStream;
  for (int j = 0; j < heads_; ++j) {
    HeadPairNode& head = *headNodes_[static_cast<std::size_t>(j)];
    head.a()->process(a_, h3_);
    head.b()->process(b_, h3_);
    if (a_.size() != frames || b_.size() != frames) tally_.note();
    for (std::size_t k = 0; k < frames; ++k) {
      if (k < a_.size())
        tally_.copy(outputA[k], j * wa, a_[k], 0, wa);
      else
        zeroElements(outputA[k], j * wa, wa);
      if (k < b_.size())
        tally_.copy(outputB[k], j * wb, b_[k], 0, wb);
      else
        zeroElements(outputB[k], j * wb, wb);
    }
  }
}

// Exactly 4 bytes: P1 and the head count N as unsigned 16-bit values.
std::unique_ptr<GraphNode> makeResidualHeadsNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return nullptr;
  return std::make_unique<ResidualHeadsNode>(context, halfWord(block, 0), halfWord(block, 1));
}

}  // namespace morvanta
