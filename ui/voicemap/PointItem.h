#pragma once

#include <array>
#include <vector>

#include "ui/voicemap/MapItem.h"

namespace morvanta {

class PointSourceNode;

// One voice point: a single voice, or one frame of a trajectory. It keeps a
// copy of the source's four-dimensional point and its timbre vector, and is
// usable (becomes an entry) only when both have their full size and are
// finite.
class PointItem : public MapItem {
 public:
  static constexpr int timbreSize = 128;
  static constexpr int pointSize = 4;

  // Identity spread, zero offset, fully visible.
  explicit PointItem(const PointSourceNode& source);

  void updateSpread() override;
  Eigen::MatrixX2f displayPositions() const override;
  float totalWeight() const override { return weight; }
  bool hasPlace() const override { return usable_; }

  bool usable() const { return usable_; }
  const Eigen::Vector4f& point() const { return point_; }
  // timbreSize values (empty when the point is not usable).
  const std::vector<float>& timbre() const { return timbre_; }

  float weight = 0.0f;           // the probe mixing weight, scaled for display
  float occlusionWeight = 0.0f;  // the occlusion weight, scaled for display
  float visibility = 1.0f;       // share of unblocked rays, smoothed over passes
  float occlusion = 0.0f;        // weight of the shapes in front, smoothed over passes

 private:
  Eigen::Vector4f point_ = Eigen::Vector4f::Zero();
  std::vector<float> timbre_;
  bool usable_ = false;
};

}  // namespace morvanta
