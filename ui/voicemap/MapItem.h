#pragma once

// The voice map
// -------------
// Every voice source of the document becomes one map item: a PointItem for a
// single voice, a TrajectoryItem (owning one PointItem per analysed frame, in
// time order) for a sample set. The solvers work on the flat entry list
// (MapEntry.h): one entry per usable voice point.
//
// A layout pass (LayoutSolver) projects the entries' four-dimensional points
// onto the two principal axes of their normalised cloud and relaxes the
// items' offsets so that voices do not overlap. Each published scene
// (MapScene) turns the items into line segments: the polyline of every
// trajectory and a small octagon around every single voice. The probe mixing
// solver (ProbeMixer) traces rays through the scene's SegmentIndex to weigh
// the voices as seen from the probe's rim and mixes their timbre vectors; the
// render thread (MapRenderThread) draws the map image (renderMapImage) from
// the same scene. VoiceMapModel ties it together on a 16 ms message-thread
// timer.
//
// Everything here runs on the message thread except the rendering, which
// reads only immutable scenes. Points with non-finite or missing values never
// become entries, so nothing that is mixed or drawn can turn into NaN.

#include <Eigen/Dense>

namespace morvanta {

class VoiceSourceNode;
class TrajectoryItem;

class MapItem {
 public:
  explicit MapItem(const VoiceSourceNode& source) : source_(&source) {}
  virtual ~MapItem() = default;
  MapItem(const MapItem&) = delete;
  MapItem& operator=(const MapItem&) = delete;
  MapItem(MapItem&&) = default;

  // Recomputes the spread (and, for a trajectory, the position) after the
  // positions changed.
  virtual void updateSpread() = 0;
  // The places the item is drawn at, one row per point (n x 2).
  virtual Eigen::MatrixX2f displayPositions() const = 0;
  // The sum of the probe mixing weights of the item's points.
  virtual float totalWeight() const = 0;
  // Whether the item has a place on the map (a usable point, or a trajectory
  // with at least one).
  virtual bool hasPlace() const = 0;
  virtual TrajectoryItem* asTrajectory() { return nullptr; }
  virtual const TrajectoryItem* asTrajectory() const { return nullptr; }

  const VoiceSourceNode& source() const { return *source_; }
  // Where the item as a whole is drawn: its position plus its offset.
  Eigen::Vector2f displayCentre() const { return position + offset; }

  Eigen::Vector2f position = Eigen::Vector2f::Zero();  // the projected place
  Eigen::Matrix2f spread = Eigen::Matrix2f::Identity();
  Eigen::Vector2f offset = Eigen::Vector2f::Zero();  // the relaxation displacement
  Eigen::Vector2f force = Eigen::Vector2f::Zero();   // the relaxation accumulator

 private:
  const VoiceSourceNode* source_;
};

}  // namespace morvanta
