/*
 * Draws one category per group, each group scored by its own linear projection of its own slice of
 * the input. bindChildren collects the projections and adds up their input widths; sample checks
 * the vector widths and leaves the drawing to the CategoricalSampler base, for which
 * computeGroupScores fills the score vectors. The slice buffers are created at the first scoring
 * after a bind and then reused.
 */
#include "engine/modules/MultiHeadCategoricalSampler.h"

#include "engine/modules/GroupNode.h"
#include "engine/modules/LinearNode.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

MultiHeadCategoricalSampler::MultiHeadCategoricalSampler(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> MultiHeadCategoricalSampler::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<MultiHeadCategoricalSampler>(cloneContext(targetStore));
  copy->copyConfiguration(*this);
  return finishClone(std::move(copy), targetStore);
}

bool MultiHeadCategoricalSampler::bindChildren() {
  // The slices have the widths of the old projections, so they are dropped together with them.
  // partList_ points into parts_ and must be cleared with it.
  projections_.clear();
  parts_.clear();
  partList_.clear();
  inputWidth_ = 0;
  dropScores();
  if (children.size() != 1) return false;
  auto* list = dynamic_cast<GroupNode*>(child(0));
  if (list == nullptr || list->childCount() == 0) return false;
  std::vector<LinearNode*> projections;
  long long inputWidth = 0;
  for (std::size_t i = 0; i < list->childCount(); ++i) {
    auto* projection = dynamic_cast<LinearNode*>(list->child(i));
    if (projection == nullptr || projection->outputSize() < 1) return false;
    // Every group's scores fill vectors of the first projection's width.
    if (!projections.empty() && projection->outputSize() != projections.front()->outputSize()) return false;
    // Summed in 64 bits and limited to 2^30 below, so the narrowing to int keeps the value.
    // Projections taking 3 and 5 values give an input width of 8.
    inputWidth += projection->inputSize();
    projections.push_back(projection);
  }
  if (inputWidth > (1 << 30)) return false;
  projections_ = std::move(projections);
  inputWidth_ = static_cast<int>(inputWidth);
  return true;
}

void MultiHeadCategoricalSampler::sample(VectorTensor& output, const VectorTensor& input) {
  // Both widths are 0 before a successful bind, so non-empty vectors are refused then.
  ENGINE_CHECK(output.size() == outputSize(), "output width does not fit the categorical sampler");
  ENGINE_CHECK(input.size() == inputSize(), "frame width does not fit the categorical sampler");
  CategoricalSampler::sample(output, input);
}

void MultiHeadCategoricalSampler::computeGroupScores(const std::vector<VectorTensor*>& scores,
                                                     const VectorTensor& input) {
  // Created here because the vectors come from the input's own backend. parts_ and partList_ are
  // filled in projection order, which splitInto and the loop below depend on: with widths 3 and 5,
  // projection 1 reads input elements 3 to 7.
  if (parts_.empty()) {
    for (LinearNode* projection : projections_) {
      parts_.push_back(input.backend()->createVector(projection->inputSize(), false));
      partList_.push_back(parts_.back().get());
    }
  }
  input.splitInto(partList_);
  // Stops at the shorter of the two lists, so surplus score vectors are left unwritten.
  for (std::size_t i = 0; i < projections_.size() && i < scores.size(); ++i)
    projections_[i]->applyOne(*scores[i], *parts_[i], false);
}

int MultiHeadCategoricalSampler::groupSize() const {
  // The first projection can speak for all of them because bindChildren refuses differing output
  // widths.
  return projections_.empty() ? 0 : projections_.front()->outputSize();
}

std::unique_ptr<GraphNode> makeMultiHeadCategoricalSampler(ComputeBackend* context, const std::uint32_t*, int,
                                                           std::vector<std::uint8_t>) {
  return std::make_unique<MultiHeadCategoricalSampler>(context);
}

}  // namespace morvanta
