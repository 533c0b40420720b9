/*
 * Drives a categorical sampler one frame at a time, feeding back what it wrote for the previous
 * frame. A single buffer carries the state: step overwrites its head with the new values, the
 * hidden layer reads the whole buffer, and the sampler then writes into the tail for the next
 * step. Binding sizes and zeroes the buffers, so it must succeed before step runs, and reset
 * clears them to begin a new sequence.
 */
#include "engine/ops/SamplerContextNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/CategoricalSamplerNode.h"
#include "engine/ops/OperatorSupport.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

SamplerContextNode::SamplerContextNode(ComputeBackend* context, int contextSize)
    : GraphNode(context), contextSize_(contextSize) {}

std::unique_ptr<GraphNode> SamplerContextNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<SamplerContextNode>(cloneContext(targetStore), contextSize_), targetStore);
}

void SamplerContextNode::reset() {
  resetChildren();
  if (!contextList_.empty()) contextList_[0].zero();
  if (!hiddenList_.empty()) hiddenList_[0].zero();
}

bool SamplerContextNode::bindChildren() {
  hiddenLayer_ = nullptr;
  sampler_ = nullptr;
  if (children.size() != 2) return false;
  auto* hiddenLayer = dynamic_cast<LayerNode*>(child(0));
  auto* sampler = dynamic_cast<CategoricalSamplerNode*>(child(1));
  if (hiddenLayer == nullptr || sampler == nullptr) return false;
  // Summed in 64 bits so that an oversized S·D is refused rather than wrapped: K = 256, S = 4 and
  // D = 64 give 512 values.
  const long long total =
      static_cast<long long>(contextSize_) + static_cast<long long>(sampler->stages()) * sampler->embeddingSize();
  if (total > limits::kMaxVoiceModelSize) return false;
  const int hiddenWidth = knownOutputWidth(hiddenLayer);
  if (hiddenWidth >= 0 && hiddenWidth != sampler->hiddenSize()) return false;
  if (!acceptsWidth(hiddenLayer, static_cast<int>(total))) return false;
  hiddenLayer_ = hiddenLayer;
  sampler_ = sampler;
  resizeTensorList(contextList_, context(), 1, static_cast<int>(total));
  resizeTensorList(hiddenList_, context(), 1, sampler->hiddenSize());
  contextList_[0].zero();
  hiddenList_[0].zero();
  return true;
}

void SamplerContextNode::step(const VectorTensor& values, VectorTensor& interleaved, int interleavedBase,
                              float inverseTemperature) {
  ENGINE_CHECK(sampler_ != nullptr, "sampler context used before a successful bind");
  VectorTensor& buffer = contextList_[0];
  // Only elements 0 .. K-1 change, so the hidden layer still sees the previous frame's embeddings;
  // the sampler must run last because it replaces them.
  copyElements(buffer, 0, values, 0, contextSize_);
  hiddenLayer_->process(hiddenOutput_, contextList_);
  // Without a frame from the hidden layer the sampler starts from zeros, not from the last step's
  // vector.
  if (hiddenOutput_.empty())
    hiddenList_[0].zero();
  else
    copyElements(hiddenList_[0], 0, hiddenOutput_[0], 0, hiddenList_[0].size());
  sampler_->process(interleaved, interleavedBase, buffer, contextSize_, hiddenList_[0], inverseTemperature);
}

std::unique_ptr<GraphNode> makeSamplerContextNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(2)) return nullptr;
  const int contextSize = halfWord(block, 0);
  if (contextSize == 0 || contextSize > limits::kMaxVoiceModelSize) return nullptr;
  return std::make_unique<SamplerContextNode>(context, contextSize);
}

}  // namespace morvanta
