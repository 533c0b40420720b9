#pragma once

#include <memory>
#include <span>
#include <vector>

#include "ui/voicemap/TrajectoryItem.h"

namespace morvanta {

// One usable voice point as the solvers see it: the point and, for a frame of
// a trajectory, the trajectory it belongs to.
struct MapEntry {
  PointItem* point = nullptr;
  TrajectoryItem* trajectory = nullptr;

  // The item whose shape the point is drawn in: its trajectory, or itself.
  const MapItem* shapeOwner() const { return trajectory != nullptr ? static_cast<const MapItem*>(trajectory) : point; }
  // The place the point is drawn at.
  Eigen::Vector2f displayPlace() const {
    Eigen::Vector2f place = point->displayCentre();
    if (trajectory != nullptr) place += trajectory->offset;
    return place;
  }
};

// The entries of `items` in item order: a trajectory's children in order, a
// usable point item once.
std::vector<MapEntry> buildMapEntries(std::span<const std::unique_ptr<MapItem>> items);

}  // namespace morvanta
