#include "engine/ops/FrameSynthesizerNode.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/RecurrentLayer.h"
#include "engine/ops/CategoricalSamplerNode.h"
#include "engine/ops/FrameDecoderNode.h"
#include "engine/ops/PhaseFeatureNode.h"
#include "engine/ops/SamplerContextNode.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

FrameSynthesizerNode::FrameSynthesizerNode(ComputeBackend* context, const Parameters& parameters)
    : GraphNode(context), parameters_(parameters) {}

std::unique_ptr<GraphNode> FrameSynthesizerNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<FrameSynthesizerNode>(cloneContext(targetStore), parameters_), targetStore);
}

void FrameSynthesizerNode::reset() {
  resetChildren();
  levelQueue_.clear();
  extraQueue_.clear();
  phaseQueue_.clear();
  clearTensorList(recurrentOutput_);
  clearTensorList(phaseOutput_);
  clearTensorList(widened_);
  clearTensorList(aligned_);
  clearTensorList(sampled_);
}

bool FrameSynthesizerNode::bindChildren() {
  phase_ = nullptr;
  recurrent_ = nullptr;
  sampler_ = nullptr;
  decoder_ = nullptr;
  if (children.size() != 4) return false;
  auto* phase = exactly<PhaseFeatureNode>(child(0));
  auto* recurrent = dynamic_cast<RecurrentLayer*>(child(1));
  auto* sampler = exactly<SamplerContextNode>(child(2));
  auto* decoder = dynamic_cast<FrameDecoderNode*>(child(3));
  if (phase == nullptr || recurrent == nullptr || sampler == nullptr || decoder == nullptr) return false;
  if (sampler->sampler() == nullptr || phase->scaler() == nullptr) return false;
  const long long r = recurrent->outputWidth();
  if (r + parameters_.extraWidth > sampler->contextSize()) return false;
  const int embedded = sampler->sampler()->stages() * sampler->sampler()->embeddingSize();
  if (decoder->conditioningWidth() != decoder->requiredConditioningWidth(embedded)) return false;
  phase_ = phase;
  recurrent_ = recurrent;
  sampler_ = sampler;
  decoder_ = decoder;
  contextValues_ = context()->createVector(sampler->contextSize(), true);
  return true;
}

int FrameSynthesizerNode::outputWidth() const {
  if (decoder_ == nullptr || decoder_->childCount() != 3) return -1;
  return knownOutputWidth(dynamic_cast<const LayerNode*>(decoder_->child(2)));
}

void FrameSynthesizerNode::measureLevels(TensorList& output, const TensorList& frames,
                                         const std::vector<std::uint8_t>& voiced) {
  const std::size_t n = frames.size();
  pool_.fit(output, n, 2, context());
  output.endOfStream = frames.endOfStream;
  for (std::size_t i = 0; i < n; ++i) {
    const VectorTensor& frame = frames[i];
    const bool isVoiced = i < voiced.size() && voiced[i] != 0;
    if (i >= voiced.size()) tally_.note();
    float level = 0.0f;
    if (parameters_.levelMode == 0) {
      if (frame.size() < 20) tally_.note();
      const int count = std::min(frame.size(), 20);
      float sum = 0.0f;
      for (int k = 0; k < count; ++k) sum += frame.get(k);
      level = sum * 0.05f;
    } else {
      const int width = parameters_.levelWidth - 1;
      if (frame.size() < width) tally_.note();
      const int count = std::min(frame.size(), width);
      float sum = 0.0f;
      for (int k = 0; k < count; ++k) sum += std::exp(frame.get(k));
      level = 0.1f * std::log(sum / static_cast<float>(width));
    }
    output[i].set(0, isVoiced ? 1.0f : 0.0f);
    output[i].set(1, level);
  }
}

void FrameSynthesizerNode::enqueue(FrameQueue& queue, const TensorList& frames, ComputeBackend* backend,
                                   ShapeTally& tally) {
  for (const auto& frame : frames.tensors) {
    if (queue.empty() && queue.frameSize() != frame->size()) queue.configure(frame->size());
    if (frame->size() == queue.frameSize()) {
      queue.pushCopy(*frame, backend);
    } else {
      tally.copy(queue.push(backend), 0, *frame, 0, queue.frameSize());
    }
  }
}

void FrameSynthesizerNode::synthesize(TensorList& output, const TensorList& a, const TensorList& b, const TensorList& c,
                                      const TensorList& extra, const std::vector<float>& phases) {
  ENGINE_CHECK(decoder_ != nullptr, "frame synthesizer used before a successful bind");
  const bool end = a.endOfStream;
  const int framesA = static_cast<int>(a.size());
  if (phases.size() < a.size()) tally_.note();
  phase_->process(phaseOutput_, a, b, c, phases.data(),
                  static_cast<int>(std::min<std::size_t>(phases.size(), a.size())));
  const bool phaseBlock = parameters_.phaseBlock == 1;
  if (phaseBlock) {
    enqueue(levelQueue_, c, context(), tally_);
    for (int i = 0; i < framesA; ++i)
      phaseQueue_.push_back(static_cast<std::size_t>(i) < phases.size() ? phases[static_cast<std::size_t>(i)] : 0.0f);
  }

  // The recurrent layer's conditioning: the phase-stage frame widened by X
  // when the layer wants more than X's B values.
  const int extraWidth = parameters_.extraWidth;
  const int conditioningWidth = recurrent_->conditioningWidth();
  const TensorList* conditioning = &extra;
  if (conditioningWidth > extraWidth) {
    const int mainWidth = recurrent_->mainWidth();
    const std::size_t n = a.size();
    resizeTensorList(widened_, context(), static_cast<int>(n), conditioningWidth);
    widened_.endOfStream = end;
    for (std::size_t i = 0; i < n; ++i) {
      VectorTensor& w = widened_[i];
      w.zero();
      if (i < phaseOutput_.size()) tally_.copy(w, 0, phaseOutput_[i], 0, mainWidth);
      if (i < extra.size())
        tally_.copy(w, mainWidth, extra[i], 0, extraWidth);
      else
        tally_.note();
    }
    conditioning = &widened_;
  }
  recurrent_->processConditioned(recurrentOutput_, phaseOutput_, *conditioning);
  const std::size_t released = recurrentOutput_.size();

  enqueue(extraQueue_, extra, context(), tally_);
  const std::size_t aligned = std::min(released, extraQueue_.size());
  if (aligned < released) tally_.note();
  resizeTensorList(aligned_, context(), static_cast<int>(released), std::max(extraQueue_.frameSize(), extraWidth));
  aligned_.endOfStream = end;
  for (std::size_t i = 0; i < released; ++i) {
    if (i < aligned)
      tally_.copy(aligned_[i], 0, extraQueue_[i], 0, aligned_[i].size());
    else
      aligned_[i].zero();
  }
  extraQueue_.popFront(aligned);

  const CategoricalSamplerNode& sampler = *sampler_->sampler();
  const int embedded = sampler.stages() * sampler.embeddingSize();
  resizeTensorList(sampled_, context(), static_cast<int>(released), embedded);
  sampled_.endOfStream = end;
  const int r = recurrent_->outputWidth();
  for (std::size_t l = 0; l < released; ++l) {
    VectorTensor& values = *contextValues_;
    values.zero();
    tally_.copy(values, 0, recurrentOutput_[l], 0, r);
    tally_.copy(values, r, aligned_[l], 0, extraWidth);
    sampler_->step(values, sampled_[l], 0, 1.0f);
  }

  TensorList* second = &aligned_;
  if (phaseBlock) {
    const std::size_t levels = std::min(released, levelQueue_.size());
    const std::size_t phasesReady = std::min(released, phaseQueue_.size());
    if (levels < released || phasesReady < released) tally_.note();
    const int levelSize = levelQueue_.empty() ? 0 : levelQueue_.frameSize();
    resizeTensorList(phaseBlockList_, context(), static_cast<int>(released), extraWidth + levelSize + 4);
    phaseBlockList_.endOfStream = end;
    for (std::size_t i = 0; i < released; ++i) {
      VectorTensor& out = phaseBlockList_[i];
      out.zero();
      tally_.copy(out, 0, aligned_[i], 0, extraWidth);
      if (i < levels) tally_.copy(out, extraWidth, levelQueue_[i], 0, levelSize);
      if (i < phasesReady) {
        const float e = phase_->scaler()->normalize(0, phaseQueue_[i], true);
        float cosines[4];
        PhaseFeatureNode::fourCosines(e, cosines);
        tally_.write(out, extraWidth + levelSize, cosines, 4);
      }
    }
    levelQueue_.popFront(levels);
    phaseQueue_.erase(phaseQueue_.begin(), phaseQueue_.begin() + static_cast<std::ptrdiff_t>(phasesReady));
    second = &phaseBlockList_;
  }
  decoder_->process(output, sampled_, recurrentOutput_, *second);
}

std::unique_ptr<GraphNode> makeFrameSynthesizerNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                    std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(6) && !block.hasExactly(14)) return nullptr;
  FrameSynthesizerNode::Parameters p;
  p.levelWidth = halfWord(block, 0);
  p.extraWidth = halfWord(block, 1);
  p.levelMode = halfWord(block, 2);
  if (p.levelMode > 1) return nullptr;
  if (p.levelMode == 1 && p.levelWidth < 2) return nullptr;
  if (p.extraWidth > limits::kMaxVoiceModelSize) return nullptr;
  if (length == 14) {
    p.phaseBlock = block.int32AtByte(6);
    p.frameSize = block.int32AtByte(10);
    if (p.phaseBlock != 0 && p.phaseBlock != 1) return nullptr;
    if (p.frameSize < 9 || p.frameSize > limits::kMaxVoiceModelSize) return nullptr;
  }
  return std::make_unique<FrameSynthesizerNode>(context, p);
}

}  // namespace morvanta
