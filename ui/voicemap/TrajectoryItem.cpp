/*
 * Turns a sample set into a map item whose place is derived from its points. The constructor
 * copies the usable points into children_, and updateSpread() then recomputes mean and covariance
 * from the children's current positions, so it has to run again after they move.
 */
#include "ui/voicemap/TrajectoryItem.h"

#include <algorithm>
#include <cmath>

#include "processor/SampleSetNode.h"

namespace morvanta {

TrajectoryItem::TrajectoryItem(const SampleSetNode& source) : MapItem(source) {
  children_.reserve(source.points().size());
  for (const auto& point : source.points()) {
    PointItem child(*point);
    if (child.usable()) children_.push_back(std::move(child));
  }
  const auto& own = source.data;
  // A vector of the wrong length or with a non-finite value leaves sampleTimbre_ empty.
  if (own.size() == PointItem::timbreSize &&
      std::all_of(own.begin(), own.end(), [](float v) { return std::isfinite(v); }))
    sampleTimbre_ = own;
}

void TrajectoryItem::updateSpread() {
  // A set without points keeps its place and spread: a mean over no points
  // would be 0/0.
  if (children_.empty()) return;
  const float n = static_cast<float>(children_.size());
  Eigen::Vector2f mean = Eigen::Vector2f::Zero();
  for (const auto& child : children_) mean += child.position;
  mean /= n;
  Eigen::Matrix2f covariance = Eigen::Matrix2f::Zero();
  for (const auto& child : children_) {
    const Eigen::Vector2f centred = child.position - mean;
    covariance += centred * centred.transpose();
  }
  position = mean;
  // Divided by n, not n - 1, so a single child gives a zero matrix instead of 0/0. Children at x =
  // 0 and x = 2 give a variance of 1.
  spread = covariance / n;
}

Eigen::MatrixX2f TrajectoryItem::displayPositions() const {
  Eigen::MatrixX2f places(static_cast<Eigen::Index>(children_.size()), 2);
  for (std::size_t i = 0; i < children_.size(); ++i)
    places.row(static_cast<Eigen::Index>(i)) = (children_[i].displayCentre() + offset).transpose();
  return places;
}

float TrajectoryItem::totalWeight() const {
  float sum = 0.0f;
  for (const auto& child : children_) sum += child.weight;
  return sum;
}

}  // namespace morvanta
