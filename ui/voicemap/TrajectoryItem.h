#pragma once

#include <vector>

#include "ui/voicemap/PointItem.h"

namespace morvanta {

class SampleSetNode;

// A sample set: one PointItem per usable point of the set, in the set's order
// (points with missing or non-finite values are left out). Its position is
// the mean of the children's positions and its spread their covariance; its
// offset moves the whole polyline.
class TrajectoryItem : public MapItem {
 public:
  explicit TrajectoryItem(const SampleSetNode& source);

  void updateSpread() override;
  Eigen::MatrixX2f displayPositions() const override;
  float totalWeight() const override;
  bool hasPlace() const override { return !children_.empty(); }
  TrajectoryItem* asTrajectory() override { return this; }
  const TrajectoryItem* asTrajectory() const override { return this; }

  std::vector<PointItem>& children() { return children_; }
  const std::vector<PointItem>& children() const { return children_; }
  // The set's own timbre vector (timbreSize values), or empty when the set
  // has none that is usable.
  const std::vector<float>& sampleTimbre() const { return sampleTimbre_; }

 private:
  std::vector<PointItem> children_;
  std::vector<float> sampleTimbre_;
};

}  // namespace morvanta
