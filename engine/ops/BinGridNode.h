#pragma once

#include <cstdint>
#include <memory>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class FeatureNormalizer;
class VectorTensor;

// The description of a pitch tracker's bin grid, kept for the model's other
// users (the tracker itself never reads it): a bin count, a second count,
// the lower and upper bound and a scale (for example 600 bins of 10 cents
// from 50 Hz: {600, 1, 50, 1600, 10}). Children: exactly a VectorParamNode
// (its tensor, which may be absent) and a FeatureNormalizer.
class BinGridNode : public GraphNode {
 public:
  struct Grid {
    std::int32_t bins = 0;
    std::int32_t secondCount = 0;
    float lower = 0.0f;
    float upper = 0.0f;
    double scale = 0.0;
  };

  BinGridNode(ComputeBackend* context, const Grid& grid) : GraphNode(context), grid_(grid) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  const Grid& grid() const { return grid_; }
  VectorTensor* values() const { return values_; }
  FeatureNormalizer* scaler() const { return scaler_; }

 private:
  Grid grid_;
  VectorTensor* values_ = nullptr;
  FeatureNormalizer* scaler_ = nullptr;
};

}  // namespace morvanta
