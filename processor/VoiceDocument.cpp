/*
 * Copies one voice document into another and changes its settings and modes. A value is stored
 * before the event that announces it goes out, so a listener that reads the document from its
 * callback finds the new value. Sources and waypoints are replaced through the map state's own
 * methods, which set the parents and post the removals. Switching waypoint mode off finishes a
 * running reroute first.
 */
#include "processor/VoiceDocument.h"

#include <algorithm>

#include "processor/ModelChangeEvents.h"
#include "processor/PointSourceNode.h"
#include "processor/SampleSetNode.h"
#include "runtime/EventBus.h"

namespace morvanta {
namespace {

// A new kind of source needs a branch here: adoptSourceSilently ignores a null pointer, so an
// assigned document would lack that source without any error.
std::unique_ptr<VoiceSourceNode> copySource(const VoiceSourceNode& source) {
  if (const auto* set = dynamic_cast<const SampleSetNode*>(&source)) return std::make_unique<SampleSetNode>(*set);
  if (const auto* point = dynamic_cast<const PointSourceNode*>(&source))
    return std::make_unique<PointSourceNode>(*point);
  return nullptr;  // there are no other kinds
}

// Copies field by field, so a field added to WaypointNode has to be added here as well. The parent
// is left to addWaypoint.
std::unique_ptr<WaypointNode> copyWaypoint(const WaypointNode& waypoint) {
  auto copy = std::make_unique<WaypointNode>();
  copy->number = waypoint.number;
  copy->midiBinding = waypoint.midiBinding;
  copy->keyBinding = waypoint.keyBinding;
  copy->x = waypoint.x;
  copy->y = waypoint.y;
  copy->flag = waypoint.flag;
  copy->selected = waypoint.selected;
  return copy;
}

// Numbers the waypoints still waiting in a running reroute, the smallest
// waiting number first, and ends the reroute.
void completeReroute(VoiceMapStateNode& state) {
  // With numbers 256, 1 and 768 and the counter at 1, the passes turn 256 into 2 and 768 into 3.
  for (;;) {
    WaypointNode* next = nullptr;
    for (const auto& w : state.waypoints())
      if (w->number >= rerouteWaitingNumber && w->number < unorderedWaypointNumber &&
          (next == nullptr || w->number < next->number))
        next = w.get();
    if (next == nullptr) break;
    next->number = state.rerouteCounter + 1;
    ++state.rerouteCounter;
    postEvent(*next, std::make_unique<WaypointNumberChangedEvent>(), false);
  }
  state.rerouteCounter = -1;
  postEvent(state, std::make_unique<RerouteFinishedEvent>(), false);
}

}  // namespace

VoiceDocument::VoiceDocument(bool realtime) : useRealtimeLatency(realtime) { mapState.setParent(this); }

VoiceDocument::~VoiceDocument() = default;

int VoiceDocument::indexOfChild(const ModelNode* child) const { return child == &mapState ? 0 : -1; }

int VoiceDocument::listOfChild(const ModelNode* child) const { return child == &mapState ? 0 : -1; }

ModelNode* VoiceDocument::getChild(int index, int list) const {
  return index == 0 && list == 0 ? const_cast<VoiceMapStateNode*>(&mapState) : nullptr;
}

void assignDocument(VoiceDocument& target, const VoiceDocument& source) {
  // Without this the removals below would empty the source before it is copied.
  if (&target == &source) return;
  target.presetName = source.presetName;

  // Waypoints leave from the front, and removeWaypoint renumbers the rest each time: 1, 2, 3
  // becomes 1, 2 and then 1, with an event for each lowered number.
  VoiceMapStateNode& state = target.mapState;
  while (!state.sources().empty()) state.removeSource(static_cast<int>(state.sources().size()) - 1);
  while (!state.waypoints().empty()) state.removeWaypoint(0);

  *state.transform = *source.mapState.transform;
  for (const auto& s : source.mapState.sources()) state.adoptSourceSilently(copySource(*s));
  // addWaypoint keeps numbers that are not negative, so a document copied in the middle of a
  // reroute keeps its waiting numbers, which belong to the counter copied next.
  for (const auto& w : source.mapState.waypoints()) state.addWaypoint(copyWaypoint(*w));
  state.rerouteCounter = source.mapState.rerouteCounter;
  state.probeRadius = source.mapState.probeRadius;
  postEvent(state, std::make_unique<VoiceMapReplacedEvent>(), false);

  target.realtimeLatencyOption = source.realtimeLatencyOption;
  target.useRealtimeLatency = source.useRealtimeLatency;
  target.inputGain = source.inputGain;
  target.inputPitchShift = source.inputPitchShift;
  // All four settings are stored before the first of these events, so their listeners don't see a
  // mix of old and new ones.
  postEvent(target, std::make_unique<LatencyOptionChangedEvent>(), false);
  postEvent(target, std::make_unique<RealtimeSetupChangedEvent>(), false);
  postEvent(target, std::make_unique<InputAdjustmentChangedEvent>(), false);
}

void setRealtimeLatencyOption(VoiceDocument& document, const juce::String& option) {
  if (document.realtimeLatencyOption == option) return;
  document.realtimeLatencyOption = option;
  postEvent(document, std::make_unique<LatencyOptionChangedEvent>(), false);
  if (document.useRealtimeLatency) postEvent(document, std::make_unique<RealtimeSetupChangedEvent>(), false);
}

void setInputPitchShift(VoiceDocument& document, double semitones) {
  document.inputPitchShift = std::clamp(semitones, -24.0, 24.0);
  postEvent(document, std::make_unique<InputAdjustmentChangedEvent>(), false);
}

void setWaypointMode(VoiceDocument& document, bool on) {
  if (document.waypointMode == on) return;
  if (on) {
    // waypointMode is still off while these events go out, so their listeners don't see it on
    // together with the mode being cleared.
    if (document.generateMode) {
      document.generateMode = false;
      postEvent(document, std::make_unique<GenerateModeChangedEvent>(), false);
    }
    if (document.overlayMode) {
      document.overlayMode = false;
      postEvent(document, std::make_unique<OverlayModeChangedEvent>(), false);
    }
  } else if (document.mapState.rerouteCounter >= 0) {
    completeReroute(document.mapState);
  }
  document.waypointMode = on;
  postEvent(document, std::make_unique<WaypointModeChangedEvent>(), false);
}

}  // namespace morvanta
