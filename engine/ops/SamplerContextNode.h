#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"

namespace morvanta {

class CategoricalSamplerNode;
class LayerNode;

// Runs a sampler frame by frame from a context buffer of K + S·D values: the
// head holds the frame's context (written by the owner), the tail the
// embeddings the sampler wrote for the previous frame. The hidden layer turns
// the buffer into the sampler's starting hidden vector.
//
// Parameter (2 bytes): the context size K, non-zero. Children: the hidden
// layer (a LayerNode), then a CategoricalSamplerNode.
class SamplerContextNode : public GraphNode {
 public:
  SamplerContextNode(ComputeBackend* context, int contextSize);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  // Writes `values` into the head of the buffer, runs the hidden layer and
  // the sampler; the sampler's packed output is the buffer's tail.
  void step(const VectorTensor& values, VectorTensor& interleaved, int interleavedBase, float inverseTemperature);

  int contextSize() const { return contextSize_; }
  CategoricalSamplerNode* sampler() const { return sampler_; }
  LayerNode* hiddenLayer() const { return hiddenLayer_; }
  VectorTensor& contextBuffer() { return contextList_[0]; }
  TensorList& hiddenList() { return hiddenList_; }

 private:
  int contextSize_;
  LayerNode* hiddenLayer_ = nullptr;
  CategoricalSamplerNode* sampler_ = nullptr;
  TensorList contextList_;
  TensorList hiddenOutput_;
  TensorList hiddenList_;
};

std::unique_ptr<GraphNode> makeSamplerContextNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);

}  // namespace morvanta
