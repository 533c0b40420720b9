#include "processor/MapSelection.h"

#include "processor/ModelChangeEvents.h"
#include "processor/VoiceMapStateNode.h"
#include "runtime/EventBus.h"

namespace morvanta {
namespace {

VoiceMapStateNode* stateOf(const ModelNode& node) { return dynamic_cast<VoiceMapStateNode*>(node.getParent()); }

// Whether a deselection started by one kind goes on to the other kind. The
// kinds are never selected together, so the nested deselection finds nothing
// to do; not going on keeps a document in which both are selected (a selected
// waypoint added while a source was selected) from recursing without end.
enum class Cascade { toOtherKind, stop };

void changeSourceSelection(VoiceSourceNode& source, bool selected, Cascade cascade);

void changeWaypointSelection(WaypointNode& waypoint, bool selected, Cascade cascade) {
  VoiceMapStateNode* state = stateOf(waypoint);
  if (selected && state != nullptr) {
    if (waypoint.number >= rerouteWaitingNumber) {
      waypoint.number = state->rerouteCounter + 1;
      postEvent(waypoint, std::make_unique<WaypointNumberChangedEvent>(), false);
      ++state->rerouteCounter;
      if (state->rerouteCounter >= static_cast<int>(state->waypoints().size())) {
        state->rerouteCounter = -1;
        postEvent(*state, std::make_unique<RerouteFinishedEvent>(), false);
      }
    } else if (state->rerouteCounter >= 0) {
      return;  // already renumbered in the running reroute
    }
    const auto& waypoints = state->waypoints();
    for (std::size_t i = 0; i < waypoints.size(); ++i)
      if (waypoints[i].get() != &waypoint) changeWaypointSelection(*waypoints[i], false, Cascade::toOtherKind);
  }
  if (waypoint.selected == selected) return;
  if (state != nullptr && cascade == Cascade::toOtherKind) {
    const auto& sources = state->sources();
    for (std::size_t i = 0; i < sources.size(); ++i) changeSourceSelection(*sources[i], false, Cascade::stop);
  }
  waypoint.selected = selected;
  postEvent(waypoint, std::make_unique<WaypointSelectionChangedEvent>(), false);
}

void changeSourceSelection(VoiceSourceNode& source, bool selected, Cascade cascade) {
  if (source.selected == selected) return;
  if (VoiceMapStateNode* state = stateOf(source); state != nullptr && cascade == Cascade::toOtherKind) {
    const auto& waypoints = state->waypoints();
    for (std::size_t i = 0; i < waypoints.size(); ++i) changeWaypointSelection(*waypoints[i], false, Cascade::stop);
  }
  source.selected = selected;
  postEvent(source, std::make_unique<SourceSelectionChangedEvent>(), false);
}

}  // namespace

void setSourceSelected(VoiceSourceNode& source, bool selected) {
  changeSourceSelection(source, selected, Cascade::toOtherKind);
}

void setWaypointSelected(WaypointNode& waypoint, bool selected) {
  changeWaypointSelection(waypoint, selected, Cascade::toOtherKind);
}

}  // namespace morvanta
