#pragma once

#include <juce_graphics/juce_graphics.h>

#include <span>
#include <vector>

#include "ui/voicemap/MapEntry.h"
#include "ui/voicemap/MapScene.h"

namespace morvanta {

// What the probe mixes: the timbre vector, the four-dimensional point and the
// map place, and the two scale values of the occlusion correction (1 + a and
// a).
struct ProbeMix {
  std::vector<float> timbre = std::vector<float>(PointItem::timbreSize, 0.0f);
  std::vector<float> point = std::vector<float>(PointItem::pointSize, 0.0f);
  juce::Point<float> place;
  double boost = 1.0;
  double occlusionShare = 1.0;
};

// Turns the probe into mixing weights over the entries and mixes their
// vectors. Each entry is watched from 8 points on the probe's rim through the
// scene's segment index: a ray blocked by another shape (for a trajectory,
// by any part of it too) before 0.99 of the way lowers the entry's smoothed
// visibility, and the weight of the shape in front raises its occlusion.
// Near, visible entries weigh most; the occlusion weights push the mix away
// from voices hidden behind others. A trajectory's frames are blended with
// the set's own vector the more, the more evenly the probe weighs its frames.
class ProbeMixer {
 public:
  static constexpr int raysPerEntry = 8;

  // Updates the entries' weights and visibilities and writes the mix. Answers
  // false and leaves `mix` as it was when nothing can be mixed: no entries,
  // no index, a non-finite probe, nothing visible, or a non-finite result.
  bool run(std::span<const MapEntry> entries, const MapScene* scene, juce::Point<float> probe, float radius,
           ProbeMix& mix);

  // Of the last run: the rays cast and the segments they tested, and the
  // normalised mixing weights (in entry order, before the display scaling).
  int raysCast() const { return raysCast_; }
  long long segmentsTested() const { return segmentsTested_; }
  const std::vector<float>& mixingWeights() const { return weights_; }

 private:
  void traceVisibility(std::span<const MapEntry> entries, const MapScene& scene, juce::Point<float> probe,
                       float radius);
  // The share of the set's own vector in each entry's vector (0 for a single
  // voice).
  void computeSampleShares(std::span<const MapEntry> entries);

  std::vector<juce::Point<float>> places_;
  std::vector<float> distances_, weights_, occlusionWeights_, sampleShares_;
  std::vector<TrajectoryItem*> trajectories_;
  std::vector<int> trajectoryOf_;
  ProbeMix result_;
  int raysCast_ = 0;
  long long segmentsTested_ = 0;
};

}  // namespace morvanta
