#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/AutoregressiveDecoder.h"

namespace morvanta {

class LinearNode;
class RecurrentStepLayer;
class StepEmbeddingModule;

// A gated residual decoder. Each step: the core steps on the previous frame
// into the residual; the skip sum starts as the conditioning projection of
// the input; each layer convolves the residual (one frame), adds its
// projection of the input, gates it (tanh of the first half times the
// sigmoid of the second), adds skip projection i of the gated frame to the
// skip sum and residual projection i to the residual (without one, the
// gated frame becomes the residual). The head samples the next frame from
// the skip sum.
//
// Children: node lists of StepEmbeddingModules (layers), LinearNodes (skip
// projections, at least one per layer) and LinearNodes (residual
// projections, possibly fewer); the core (a RecurrentStepLayer on
// frameWidth values); the conditioning projection (LinearNode); the sampling
// head (frameWidth values from the skip sum). Each layer's convolution must
// give one frame per frame: stride 1 and padding (kernelLength - 1) x
// dilation. Every width along the way is checked at bind.
class GatedResidualDecoder : public AutoregressiveDecoder {
 public:
  GatedResidualDecoder(ComputeBackend* context, std::int32_t auxiliaryWord, int frameWidth, std::int32_t initialValue);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  void step(VectorTensor& output, const VectorTensor& input) override;
  void resetState() override;
  SamplerInterface* sampler() const override { return sampler_; }

 private:
  std::vector<StepEmbeddingModule*> layers_;
  std::vector<LinearNode*> skips_;
  std::vector<LinearNode*> residuals_;
  RecurrentStepLayer* core_ = nullptr;
  LinearNode* conditioning_ = nullptr;
  SamplerInterface* sampler_ = nullptr;
  std::unique_ptr<VectorTensor> skipSum_, residual_, gated_, zeros_;
};

// Exactly 12 bytes: a kept word, frameWidth (1 .. the width cap), initialValue.
std::unique_ptr<GraphNode> makeGatedResidualDecoder(ComputeBackend* context, const std::uint32_t* words, int length,
                                                    std::vector<std::uint8_t> blob);

}  // namespace morvanta
