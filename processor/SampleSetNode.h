#pragma once

#include <memory>
#include <vector>

#include "processor/PitchStats.h"
#include "processor/PointSourceNode.h"

namespace morvanta {

// A voice source made of several samples of one recording (document type
// "trajectory"): its points (child list 0, each with the set as parent), the
// set's own data and the recording's pitch statistics.
class SampleSetNode : public VoiceSourceNode {
 public:
  // Each point is copied (PointSourceNode's copy constructor) and adopted.
  SampleSetNode(const std::vector<const PointSourceNode*>& points, std::vector<float> data, PitchStats pitchStats);
  // Copies every point the same way; see VoiceSourceNode for what is copied.
  SampleSetNode(const SampleSetNode& other);
  // Deletes the points, last first.
  ~SampleSetNode() override;

  int indexOfChild(const ModelNode* child) const override;
  int listOfChild(const ModelNode* child) const override;
  ModelNode* getChild(int index, int list) const override;

  const std::vector<std::unique_ptr<PointSourceNode>>& points() const { return points_; }

  // The lowest and highest pitch of the recording shown on the map (the 10th
  // and 90th percentile), in note numbers.
  float lowestPitch() const { return pitchStats.q10; }
  float highestPitch() const { return pitchStats.q90; }

  PitchStats pitchStats;    // "pitchStats"
  std::vector<float> data;  // "data"

 private:
  void adoptCopy(const PointSourceNode& point);

  std::vector<std::unique_ptr<PointSourceNode>> points_;
};

}  // namespace morvanta
