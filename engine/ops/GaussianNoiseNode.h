#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

class FeatureNormalizer;
class LayerNode;

// The noise-source interface under which the voice model hands out clones
// of its GaussianNoiseNode.
class NoiseSource {
 public:
  virtual ~NoiseSource() = default;
  virtual void reset() = 0;
  virtual void process(VectorTensor& output, const float* noise, float condition, float extra, float noiseScale) = 0;
  virtual void processWithNoise(VectorTensor& output, std::uint64_t state, float condition, float extra,
                                float noiseScale) = 0;
};

// n noise values scaled by noiseScale, then the normalised condition
// (feature 0 of the scaler, clamped) and an extra scalar, through the
// output layer. processWithNoise draws the noise from a PCG32 generator
// started at the given state, so one state always gives the same output.
// Children: a FeatureNormalizer, then the output layer. Stateless between
// calls apart from the children.
class GaussianNoiseNode : public GraphNode, public NoiseSource {
 public:
  GaussianNoiseNode(ComputeBackend* context, int noiseSize);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override { resetChildren(); }
  bool bindChildren() override;

  void process(VectorTensor& output, const float* noise, float condition, float extra, float noiseScale) override;
  void processWithNoise(VectorTensor& output, std::uint64_t state, float condition, float extra,
                        float noiseScale) override;

  int noiseSize() const { return noiseSize_; }
  FeatureNormalizer* scaler() const { return scaler_; }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  int noiseSize_;
  FeatureNormalizer* scaler_ = nullptr;
  LayerNode* layer_ = nullptr;
  std::vector<float> noise_;
  TensorList work_, out_;
  OutputPool pool_;
  ShapeTally tally_;
};

}  // namespace morvanta
