#pragma once

#include <memory>
#include <span>
#include <vector>

#include "processor/MapTransform.h"
#include "ui/voicemap/MapEntry.h"

namespace morvanta {

// One pass of the map layout (see MapItem.h): refines the two principal axes
// by one power-iteration step each, projects every entry onto them, smooths
// and evenly resamples each trajectory, and moves the items one step of a
// damped repulsion. The work buffers are kept between passes.
class LayoutSolver {
 public:
  // Pair weights of the point repulsion when the second point lies on a
  // trajectory: frames of one recording push each other only gently.
  static constexpr float sameTrajectoryWeight = 0.02f;
  static constexpr float otherTrajectoryWeight = 0.3f;
  // How strongly an inner frame is pulled towards the line of its neighbours.
  static constexpr float smoothingStrength = 0.1f;
  // Item positions are the projected points scaled by this.
  static constexpr float projectionScale = 0.15f;

  // Uses the statistics in `transform` (computeLayoutStatistics) and stores
  // the refined axes and projection there. Answers the layout movement: the
  // summed distance the items' offsets moved; 0 with fewer than two entries,
  // when nothing is done.
  double runPass(std::span<const std::unique_ptr<MapItem>> items, std::span<const MapEntry> entries,
                 MapTransform& transform);

 private:
  void projectEntries(std::span<const MapEntry> entries, MapTransform& transform);
  void smoothTrajectories(std::span<const std::unique_ptr<MapItem>> items) const;
  void repelTrajectories(std::span<const std::unique_ptr<MapItem>> items) const;
  void repelPoints(std::span<const MapEntry> entries);

  Eigen::MatrixX4f points_;
  std::vector<Eigen::Vector2f> startOffsets_;
  std::vector<float> placeX_, placeY_, forceX_, forceY_, allX_, allY_, ownX_, ownY_, onTrajectory_;
  std::vector<int> trajectoryOf_;
  std::vector<TrajectoryItem*> trajectories_;
  std::vector<float> trajectoryForceX_, trajectoryForceY_;
};

// Refines the unit vector `axis` by one damped power-iteration step with the
// symmetric matrix `c`: axis := normalise(0.5 c axis + 0.5 axis). A vector
// that vanishes (or is not finite) is replaced by e_k orthogonalised against
// `against` (e1 for the first axis, e2 for the second).
void powerIterationStep(Eigen::Vector4f& axis, const Eigen::Matrix4f& c, int fallbackIndex,
                        const Eigen::Vector4f* against);

}  // namespace morvanta
