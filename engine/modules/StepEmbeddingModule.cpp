/*
 * Holds two child layers and the work vectors that their combined output is split into. The
 * factory checks the parameter words, and bindChildren then matches the children to the work width
 * and allocates the vectors. The accessors for the halves dereference those vectors, so they need
 * a successful bind first.
 */
#include "engine/modules/StepEmbeddingModule.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/ConvNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

StepEmbeddingModule::StepEmbeddingModule(ComputeBackend* context, const std::int32_t (&words)[4])
    : GraphNode(context), words_{words[0], words[1], words[2], words[3]} {}

std::unique_ptr<GraphNode> StepEmbeddingModule::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<StepEmbeddingModule>(cloneContext(targetStore), words_), targetStore);
}

bool StepEmbeddingModule::bindChildren() {
  conv_ = nullptr;
  linear_ = nullptr;
  if (children.size() != 2) return false;
  auto* conv = exactly<ConvNode>(child(0));
  // Unlike the first child, this one may be of a class derived from LinearNode.
  auto* linear = dynamic_cast<LinearNode*>(child(1));
  if (conv == nullptr || linear == nullptr) return false;
  // A work width of 256 needs 512 outputs from both children.
  const int gateWidth = 2 * workWidth();
  if (conv->outputSize() != gateWidth || linear->outputSize() != gateWidth) return false;
  conv_ = conv;
  linear_ = linear;
  first_ = context()->createVector(workWidth(), true);
  second_ = context()->createVector(workWidth(), true);
  // These pointers refer to the vectors just made, so they must be refreshed whenever first_ or
  // second_ is replaced.
  halves_ = {first_.get(), second_.get()};
  return true;
}

std::unique_ptr<GraphNode> makeStepEmbeddingModule(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(16)) return nullptr;
  const std::int32_t kept[4] = {block.int32(0), block.int32(1), block.int32(2), block.int32(3)};
  // Halving the cap keeps the doubled gate width within kMaxWidth.
  if (kept[2] < 1 || kept[2] > limits::kMaxWidth / 2) return nullptr;
  return std::make_unique<StepEmbeddingModule>(context, kept);
}

}  // namespace morvanta
