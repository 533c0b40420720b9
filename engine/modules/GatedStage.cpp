#include "engine/modules/GatedStage.h"

#include <algorithm>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/ConvNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/ScaleShiftNode.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

std::unique_ptr<GraphNode> makeGatedStageFrom(ComputeBackend* context, const std::uint32_t* words, int length,
                                              int expected) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(expected)) return nullptr;
  GatedStage::Config config;
  config.inputWidth = block.int32(0);
  config.outputWidth = block.int32(1);
  config.conditioningWidth = block.int32(2);
  if (expected >= 16) config.transform = block.uint32(3) != 0;
  if (expected >= 20) config.primingFrames = block.int32(4);
  const auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  // The gate splits frames of 2 x outputWidth values.
  if (!inRange(config.inputWidth, 1, limits::kMaxWidth) || !inRange(config.outputWidth, 1, limits::kMaxWidth / 2))
    return nullptr;
  if (config.conditioningWidth > limits::kMaxWidth) return nullptr;
  if (!inRange(config.primingFrames, 0, limits::kMaxPrimingFrames)) return nullptr;
  return std::make_unique<GatedStage>(context, config);
}

}  // namespace

GatedStage::GatedStage(ComputeBackend* context, const Config& config) : LayerNode(context), config_(config) {}

std::unique_ptr<GraphNode> GatedStage::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<GatedStage>(cloneContext(targetStore), config_), targetStore);
}

bool GatedStage::bindChildren() {
  main_ = conditioning_ = nullptr;
  transform_ = nullptr;
  const bool hasConditioning = config_.conditioningWidth >= 1;
  const std::size_t expected = 1 + (hasConditioning ? 1 : 0) + (config_.transform ? 1 : 0);
  if (children.size() != expected) return false;
  const int gateWidth = 2 * config_.outputWidth;
  ConvNode* main = exactly<ConvNode>(child(0));
  if (main == nullptr || main->inputSize() != config_.inputWidth || main->outputSize() != gateWidth) return false;
  ConvNode* conditioning = nullptr;
  std::size_t next = 1;
  if (hasConditioning) {
    conditioning = exactly<ConvNode>(child(next++));
    if (conditioning == nullptr || conditioning->latency() > 0) return false;
    if (conditioning->inputSize() != config_.conditioningWidth || conditioning->outputSize() != gateWidth) return false;
  }
  ScaleShiftNode* transform = nullptr;
  if (config_.transform) {
    transform = dynamic_cast<ScaleShiftNode*>(child(next));
    if (transform == nullptr || transform->width() != gateWidth) return false;
  }
  main_ = main;
  conditioning_ = conditioning;
  transform_ = transform;
  pending_.configure(gateWidth);
  conditioningQueue_.configure(gateWidth);
  first_ = context()->createVector(config_.outputWidth, true);
  second_ = context()->createVector(config_.outputWidth, true);
  halves_ = {first_.get(), second_.get()};
  return true;
}

void GatedStage::reset() {
  pending_.clear();
  conditioningQueue_.clear();
  resetChildren();
  if (main_ == nullptr || config_.primingFrames < 1) return;
  // In blocks of at most kPrimingBlock frames: the convolution gives the same
  // state however its stream is split, and the zero frames need no more room
  // than one block.
  constexpr int kPrimingBlock = 64;
  for (int left = config_.primingFrames; left > 0; left -= kPrimingBlock) {
    resizeTensorList(primer_, context(), std::min(left, kPrimingBlock), config_.inputWidth);
    for (auto& frame : primer_.tensors) frame->zero();
    primer_.endOfStream = false;
    main_->process(primed_, primer_);
  }
}

int GatedStage::latency() const { return main_ != nullptr ? main_->latency() : 0; }

int GatedStage::acceptedWidth() const { return main_ != nullptr ? config_.inputWidth : kAnyWidth; }

int GatedStage::producedWidth(int) const { return main_ != nullptr ? config_.outputWidth : kAnyWidth; }

void GatedStage::process(TensorList& output, TensorList& input) { run(output, input, nullptr); }

void GatedStage::processConditioned(TensorList& output, TensorList& input, TensorList& conditioning) {
  run(output, input, &conditioning);
}

void GatedStage::run(TensorList& output, TensorList& input, TensorList* conditioning) {
  ENGINE_CHECK(main_ != nullptr, "gated stage used before a successful bind");
  main_->process(mainFrames_, input);
  for (std::size_t i = 0; i < mainFrames_.size(); ++i) {
    if (transform_ != nullptr) transform_->applyOne(mainFrames_[i], mainFrames_[i]);
    pending_.pushCopy(mainFrames_[i], context());
  }
  const bool conditioned = conditioning != nullptr && conditioning_ != nullptr;
  std::size_t count = pending_.size();
  if (conditioned) {
    conditioning_->process(conditioningFrames_, *conditioning);
    for (std::size_t i = 0; i < conditioningFrames_.size(); ++i)
      conditioningQueue_.pushCopy(conditioningFrames_[i], context());
    count = std::min(count, conditioningQueue_.size());
  }
  pool_.fit(output, count, config_.outputWidth, context());
  for (std::size_t i = 0; i < count; ++i) {
    VectorTensor& frame = pending_[i];
    if (conditioned) conditioningQueue_[i].combineInto(frame);
    frame.splitInto(halves_);
    first_->hyperbolicTangent(*first_);
    second_->logisticSigmoid(*second_);
    first_->combine2(output[i], *second_);
  }
  pending_.popFront(count);
  if (conditioned) conditioningQueue_.popFront(count);
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeGatedStage12(ComputeBackend* context, const std::uint32_t* words, int length,
                                            std::vector<std::uint8_t>) {
  return makeGatedStageFrom(context, words, length, 12);
}

std::unique_ptr<GraphNode> makeGatedStage16(ComputeBackend* context, const std::uint32_t* words, int length,
                                            std::vector<std::uint8_t>) {
  return makeGatedStageFrom(context, words, length, 16);
}

std::unique_ptr<GraphNode> makeGatedStage20(ComputeBackend* context, const std::uint32_t* words, int length,
                                            std::vector<std::uint8_t>) {
  return makeGatedStageFrom(context, words, length, 20);
}

}  // namespace morvanta
