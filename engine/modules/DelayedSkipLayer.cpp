#include "engine/modules/DelayedSkipLayer.h"

#include <algorithm>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/SequentialNode.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

DelayedSkipLayer::DelayedSkipLayer(ComputeBackend* context) : LayerNode(context) {}

std::unique_ptr<GraphNode> DelayedSkipLayer::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<DelayedSkipLayer>(cloneContext(targetStore)), targetStore);
}

bool DelayedSkipLayer::bindChildren() {
  main_ = nullptr;
  skip_ = nullptr;
  if (children.size() != 2) return false;
  auto* main = dynamic_cast<SequentialNode*>(child(0));
  auto* skip = dynamic_cast<LinearNode*>(child(1));
  if (main == nullptr || skip == nullptr || skip->outputSize() < 1) return false;
  // A main path that changes the frame rate would leave skip frames queued
  // without end.
  if (main->strideNumerator() != main->strideDenominator()) return false;
  const int mainWidth = knownOutputWidth(main);
  if (mainWidth >= 0 && mainWidth != skip->outputSize()) return false;
  main_ = main;
  skip_ = skip;
  skips_.configure(skip->outputSize());
  return true;
}

void DelayedSkipLayer::reset() {
  skips_.clear();
  resetChildren();
}

int DelayedSkipLayer::latency() const { return main_ != nullptr ? main_->latency() : 0; }

int DelayedSkipLayer::acceptedWidth() const { return skip_ != nullptr ? skip_->inputSize() : kAnyWidth; }

int DelayedSkipLayer::producedWidth(int width) const {
  if (main_ == nullptr) return kAnyWidth;
  const int mainWidth = main_->widthAfter(width);
  if (mainWidth == kRefusedWidth || (mainWidth >= 0 && mainWidth != skip_->outputSize())) return kRefusedWidth;
  return skip_->outputSize();
}

void DelayedSkipLayer::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(main_ != nullptr, "delayed skip layer used before a successful bind");
  for (std::size_t i = 0; i < input.size(); ++i) skip_->applyOne(skips_.push(context()), input[i], false);
  // The main path never writes its input, so an in-place call runs it into
  // a list of our own and swaps.
  TensorList& target = &output == &input ? mainOutput_ : output;
  main_->process(target, input);
  if (&target != &output) {
    std::swap(output.tensors, target.tensors);
    output.endOfStream = target.endOfStream;
  }
  // A main path padded at the end of the stream can release more frames
  // than it was given; those have no skip frame left to add.
  const std::size_t paired = std::min(output.size(), skips_.size());
  for (std::size_t i = 0; i < paired; ++i) {
    ENGINE_CHECK(output[i].size() == skips_.frameSize(), "main path width does not fit the skip projection");
    skips_[i].combineInto(output[i]);
  }
  skips_.popFront(paired);
}

std::unique_ptr<GraphNode> makeDelayedSkipLayer(ComputeBackend* context, const std::uint32_t*, int,
                                                std::vector<std::uint8_t>) {
  return std::make_unique<DelayedSkipLayer>(context);
}

}  // namespace morvanta
