#include "engine/voice/FirFilterNode.h"

#include <algorithm>
#include <cstring>

#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/NodeKeys.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/voice/FirCrossfade.h"

namespace morvanta {
namespace {

// Tap frames the ring holds without growing.
constexpr std::size_t kQueuedFrames = 66;

std::unique_ptr<GraphNode> makeFirFilterNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t> /*blob: released on return*/) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return nullptr;
  const int first = block.uint16(0);
  const int taps = block.uint16(1);
  if (first == 0 || taps == 0 || taps > limits::kMaxTapCount) return nullptr;
  return std::make_unique<FirFilterNode>(context, first, taps);
}

}  // namespace

FirFilterNode::FirFilterNode(ComputeBackend* context, int firstParameter, int tapCount)
    : SpectralNode(context, firstParameter), taps_(tapCount), tapCount_(tapCount) {
  ENGINE_CHECK(tapCount >= 1, "an FIR filter without taps");
}

std::unique_ptr<GraphNode> FirFilterNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<FirFilterNode>(cloneContext(targetStore), firstParameter_, tapCount_),
                     targetStore);
}

bool FirFilterNode::bindChildren() {
  LayerNode* layer = nullptr;
  tapLayer_ = nullptr;
  if (!bindLayerChildren(1, &layer)) return false;
  tapLayer_ = layer;
  taps_.reserve(kQueuedFrames);
  pending_.reserve(kQueuedFrames);
  return true;
}

void FirFilterNode::prepare(std::shared_ptr<BufferPool> hopPool, int hop) {
  SpectralNode::prepare(std::move(hopPool), hop);
  history_.assign(static_cast<std::size_t>(tapCount_ + hop - 1), 0.0f);
}

void FirFilterNode::reset() {
  resetChildren();
  firstAudio_ = true;
  lastFeatures_ = false;
  audioEnded_ = false;
  clearTensorList(tapOutput_);
  taps_.clear();
  pending_.clear();
  std::fill(history_.begin(), history_.end(), 0.0f);
}

void FirFilterNode::pushFeatures(TensorList& features) {
  lastFeatures_ = features.endOfStream;
  tapLayer_->process(tapOutput_, features);
  for (std::size_t i = 0; i < features.size(); ++i) {
    float* frame = taps_.push_back();
    for (int t = 0; t < tapCount_; ++t) frame[t] = layerValue(tapOutput_, i, t);
  }
  if (lastFeatures_ && !taps_.empty()) {
    float* copy = taps_.push_back();
    std::copy_n(taps_[taps_.size() - 2], tapCount_, copy);
  }
}

void FirFilterNode::pushAudio(BufferList& out, BufferList& audio) {
  beginAudioBatch(out, audio);
  if (firstAudio_) {
    if (audio.empty()) return;
    firstAudio_ = false;
  }
  queueAudio(audio);
  const long long g = std::min(static_cast<long long>(taps_.size()) - 1, static_cast<long long>(pending_.size()));
  if (g <= 0) return;
  const auto hop = static_cast<std::size_t>(hop_);
  const std::size_t kept = static_cast<std::size_t>(tapCount_) - 1;
  float* history = history_.data();
  for (long long h = 0; h < g; ++h) {
    const auto index = static_cast<std::size_t>(h);
    PooledBuffer output = acquireFrame();
    firCrossfadeBlock(history, pending_[index]->data(), taps_[index], taps_[index + 1], window_.data(), tapCount_,
                      hop_);
    std::copy_n(history, hop, output->data());
    std::memmove(history, history + hop, kept * sizeof(float));
    std::fill(history + kept, history + kept + hop, 0.0f);
    if (silenceIfUnstable(output->data())) std::fill(history_.begin(), history_.end(), 0.0f);
    out.buffers.push_back(std::move(output));
  }
  pending_.pop_front(static_cast<std::size_t>(g));
  taps_.pop_front(static_cast<std::size_t>(g));
}

void registerFirFilterNode(NodeRegistry& registry) {
  registerNodeFactory(registry, keys::kFirFilterNode, contextFactory(registry, makeFirFilterNode));
}

}  // namespace morvanta
