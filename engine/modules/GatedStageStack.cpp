#include "engine/modules/GatedStageStack.h"

#include <algorithm>
#include <climits>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/ConvNode.h"
#include "engine/modules/GatedStage.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

GatedStageStack::GatedStageStack(ComputeBackend* context, int inputWidth, int outputWidth, int conditioningWidth)
    : LayerNode(context), inputWidth_(inputWidth), outputWidth_(outputWidth), conditioningWidth_(conditioningWidth) {}

std::unique_ptr<GraphNode> GatedStageStack::clone(ParameterStore* targetStore) const {
  return finishClone(
      std::make_unique<GatedStageStack>(cloneContext(targetStore), inputWidth_, outputWidth_, conditioningWidth_),
      targetStore);
}

bool GatedStageStack::bindChildren() {
  stages_.clear();
  inputLayers_.clear();
  outputLayers_.clear();
  conditioning_ = nullptr;
  state_.clear();
  bound_ = false;
  const bool hasConditioning = conditioningWidth_ >= 1;
  if (children.size() != (hasConditioning ? 4u : 3u)) return false;
  auto* stageList = dynamic_cast<GroupNode*>(child(0));
  auto* inputList = dynamic_cast<GroupNode*>(child(1));
  auto* outputList = dynamic_cast<GroupNode*>(child(2));
  if (!stageList || !inputList || !outputList) return false;
  const std::size_t n = stageList->childCount();
  if (inputList->childCount() != n || outputList->childCount() != n) return false;
  std::vector<GatedStage*> stages;
  std::vector<ConvNode*> inputs, outputs;
  int previousWidth = inputWidth_;
  for (std::size_t i = 0; i < n; ++i) {
    auto* stage = exactly<GatedStage>(stageList->child(i));
    auto* in = exactly<ConvNode>(inputList->child(i));
    auto* out = exactly<ConvNode>(outputList->child(i));
    if (!stage || !in || !out) return false;
    const GatedStage::Config& c = stage->config();
    if (in->inputSize() != previousWidth || in->outputSize() != c.inputWidth) return false;
    if (c.inputWidth != c.outputWidth) return false;
    if (out->inputSize() != c.outputWidth || out->outputSize() != outputWidth_) return false;
    if (hasConditioning && stage->conditioned() && c.conditioningWidth != outputWidth_) return false;
    previousWidth = c.outputWidth;
    stages.push_back(stage);
    inputs.push_back(in);
    outputs.push_back(out);
  }
  ConvNode* conditioning = nullptr;
  if (hasConditioning) {
    conditioning = exactly<ConvNode>(child(3));
    if (conditioning == nullptr || conditioning->latency() > 0) return false;
    if (conditioning->inputSize() != conditioningWidth_ || conditioning->outputSize() != outputWidth_) return false;
  }
  stages_ = std::move(stages);
  inputLayers_ = std::move(inputs);
  outputLayers_ = std::move(outputs);
  conditioning_ = conditioning;
  state_ = std::vector<StageState>(n);
  for (std::size_t i = 0; i < n; ++i) {
    state_[i].residuals.configure(stages_[i]->config().inputWidth);
    state_[i].skips.configure(outputWidth_);
  }
  conditioningQueue_.configure(outputWidth_);
  bound_ = true;
  return true;
}

void GatedStageStack::reset() {
  for (StageState& s : state_) {
    s.residuals.clear();
    s.skips.clear();
  }
  conditioningQueue_.clear();
  resetChildren();
}

int GatedStageStack::latency() const {
  long long sum = 0;
  for (const GatedStage* stage : stages_) sum = std::min<long long>(sum + stage->latency(), INT_MAX);
  return static_cast<int>(sum);
}

void GatedStageStack::process(TensorList& output, TensorList& input) { run(output, input, nullptr); }

void GatedStageStack::processConditioned(TensorList& output, TensorList& input, TensorList& conditioning) {
  run(output, input, &conditioning);
}

void GatedStageStack::run(TensorList& output, TensorList& input, TensorList* conditioning) {
  ENGINE_CHECK(bound_, "gated stage stack used before a successful bind");
  const bool conditioned = conditioning != nullptr && conditioning_ != nullptr;
  if (conditioned) {
    conditioning_->process(conditioningFrames_, *conditioning);
    for (std::size_t i = 0; i < conditioningFrames_.size(); ++i)
      conditioningQueue_.pushCopy(conditioningFrames_[i], context());
  }
  TensorList* current = &input;
  for (std::size_t i = 0; i < stages_.size(); ++i) {
    StageState& s = state_[i];
    inputLayers_[i]->process(s.stageInput, *current);
    for (std::size_t j = 0; j < s.stageInput.size(); ++j) s.residuals.pushCopy(s.stageInput[j], context());
    if (conditioned)
      stages_[i]->processConditioned(s.gated, s.stageInput, conditioningFrames_);
    else
      stages_[i]->process(s.gated, s.stageInput);
    outputLayers_[i]->process(s.skipFrames, s.gated);
    for (std::size_t j = 0; j < s.skipFrames.size(); ++j) s.skips.pushCopy(s.skipFrames[j], context());
    const std::size_t paired = std::min(s.gated.size(), s.residuals.size());
    for (std::size_t j = 0; j < paired; ++j) s.residuals[j].combineInto(s.gated[j]);
    s.residuals.popFront(paired);
    current = &s.gated;
  }

  std::size_t count = conditioned ? conditioningQueue_.size() : (stages_.empty() ? 0 : SIZE_MAX);
  for (const StageState& s : state_) count = std::min(count, s.skips.size());
  pool_.fit(output, count, outputWidth_, context());
  for (std::size_t j = 0; j < count; ++j) {
    VectorTensor& frame = output[j];
    if (conditioned)
      conditioningQueue_[j].copyTo(frame);
    else
      frame.zero();
    for (StageState& s : state_) s.skips[j].combineInto(frame);
  }
  for (StageState& s : state_) s.skips.popFront(count);
  if (conditioned) conditioningQueue_.popFront(count);
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeGatedStageStack(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(12)) return nullptr;
  const std::int32_t in = block.int32(0);
  const std::int32_t out = block.int32(1);
  const std::int32_t conditioning = block.int32(2);
  if (in < 1 || in > limits::kMaxWidth || out < 1 || out > limits::kMaxWidth) return nullptr;
  if (conditioning > limits::kMaxWidth) return nullptr;
  return std::make_unique<GatedStageStack>(context, in, out, conditioning);
}

}  // namespace morvanta
