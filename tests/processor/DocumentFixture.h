#pragma once

// Helpers for the document-model tests: a recorder that also writes the
// removed index of the removal events, builders of sources and waypoints, and
// the editor's reroute command (which the editor owns; the tests need it to
// put a document into a running reroute).

#include <memory>
#include <string>
#include <vector>

#include "processor/MapSelection.h"
#include "processor/ModelChangeEvents.h"
#include "processor/PointSourceNode.h"
#include "processor/SampleSetNode.h"
#include "processor/VoiceDocument.h"
#include "runtime/EventBus.h"
#include "support/RecordingListener.h"

namespace morvanta::test {

class DocumentRecorder final : public RecordingListener {
 public:
  explicit DocumentRecorder(const VoiceDocument& document) : RecordingListener(document.id()) {}

 protected:
  std::string extraOf(const ModelChangeEvent& event) const override {
    if (const auto* e = dynamic_cast<const SourceRemovedEvent*>(&event)) return std::to_string(e->index);
    if (const auto* e = dynamic_cast<const WaypointRemovedEvent*>(&event)) return std::to_string(e->index);
    return {};
  }
};

inline std::unique_ptr<PointSourceNode> makePoint(const juce::String& name, float first = 0.0f) {
  auto point = std::make_unique<PointSourceNode>(std::vector<float>{first, first + 1}, std::vector<float>{first});
  point->name = name;
  return point;
}

inline std::unique_ptr<SampleSetNode> makeSet(const juce::String& name, int points) {
  std::vector<std::unique_ptr<PointSourceNode>> made;
  std::vector<const PointSourceNode*> view;
  for (int i = 0; i < points; ++i) {
    made.push_back(makePoint(name + " " + juce::String(i), static_cast<float>(i)));
    view.push_back(made.back().get());
  }
  auto set = std::make_unique<SampleSetNode>(view, std::vector<float>{1, 2, 3}, PitchStats{50, 55, 60, 65, 70});
  set->name = name;
  return set;
}

inline std::unique_ptr<WaypointNode> makeWaypoint(int number = -1, double x = 0.0, double y = 0.0) {
  auto waypoint = std::make_unique<WaypointNode>();
  waypoint->number = number;
  waypoint->x = x;
  waypoint->y = y;
  return waypoint;
}

inline std::vector<int> numbersOf(const VoiceMapStateNode& state) {
  std::vector<int> numbers;
  for (const auto& w : state.waypoints()) numbers.push_back(w->number);
  return numbers;
}

// The editor's "Reroute Waypoints" command with at least three waypoints.
inline void startReroute(VoiceMapStateNode& state) {
  state.rerouteCounter = 0;
  for (const auto& w : state.waypoints()) {
    setWaypointSelected(*w, false);
    w->number *= 256;
    postEvent(*w, std::make_unique<WaypointNumberChangedEvent>(), false);
  }
  postEvent(state, std::make_unique<RerouteStartedEvent>(), false);
}

}  // namespace morvanta::test
