/*
 * Implements a voice source that owns private copies of its points. Both constructors add points
 * through adoptCopy, which sets the parent, so the caller's nodes are never taken over. The child
 * lookups all work on that one list, number 0.
 */
#include "processor/SampleSetNode.h"

#include "processor/OwnedChildren.h"

namespace morvanta {

SampleSetNode::SampleSetNode(const std::vector<const PointSourceNode*>& points, std::vector<float> data_,
                             PitchStats pitchStats_)
    : pitchStats(pitchStats_), data(std::move(data_)) {
  points_.reserve(points.size());
  // Null entries are skipped, so the set may hold fewer points than were passed and later ones
  // move down.
  for (const auto* point : points)
    if (point != nullptr) adoptCopy(*point);
}

SampleSetNode::SampleSetNode(const SampleSetNode& other)
    : VoiceSourceNode(other), pitchStats(other.pitchStats), data(other.data) {
  points_.reserve(other.points_.size());
  for (const auto& point : other.points_) adoptCopy(*point);
}

SampleSetNode::~SampleSetNode() { destroyLastFirst(points_); }

void SampleSetNode::adoptCopy(const PointSourceNode& point) {
  auto copy = std::make_unique<PointSourceNode>(point);
  copy->setParent(this);
  points_.push_back(std::move(copy));
}

int SampleSetNode::indexOfChild(const ModelNode* child) const { return indexIn(points_, child); }

// A node that is not one of the points gets -1.
int SampleSetNode::listOfChild(const ModelNode* child) const { return indexIn(points_, child) >= 0 ? 0 : -1; }

ModelNode* SampleSetNode::getChild(int index, int list) const { return list == 0 ? childAt(points_, index) : nullptr; }

}  // namespace morvanta
