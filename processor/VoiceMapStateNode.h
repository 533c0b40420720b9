#pragma once

// The voice map state
// -------------------
// The part of the voice document that describes the voice map: the voice
// sources (child list 0) and waypoints (child list 1) it owns, the probe (a
// position held by two audio processor parameters, and a radius) that selects
// the current timbre, and the map transform.
//
// Waypoint numbers stay 1..count: adding an unnumbered waypoint gives it the
// next number, removing one closes the gap. A reroute gives the order anew by
// clicking: the editor sets rerouteCounter to 0 and multiplies every number by
// 256 (posting WaypointNumberChangedEvent for each, then RerouteStartedEvent);
// selecting a waiting waypoint (number >= 256) then gives it the next number;
// when all are numbered the counter returns to -1 with RerouteFinishedEvent.
// Leaving waypoint mode completes a running reroute (setWaypointMode).
//
// Everything runs on the message thread except the probe parameters'
// notifications, which may come from the audio side; they post
// ProbeChangedEvent asynchronously then, so listeners always see it on the
// message thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

#include "processor/MapTransform.h"
#include "processor/VoiceSourceNode.h"
#include "processor/WaypointNode.h"
#include "runtime/ModelNode.h"

namespace morvanta {

class VoiceMapStateNode : public ModelNode, private juce::AudioProcessorParameter::Listener {
 public:
  VoiceMapStateNode();
  // Stops listening to the probe parameters, then deletes the waypoints and
  // the sources, each list last first. Posts nothing.
  ~VoiceMapStateNode() override;

  int indexOfChild(const ModelNode* child) const override;
  // 0 for a listed source, 1 for a listed waypoint, -1 otherwise.
  int listOfChild(const ModelNode* child) const override;
  // Sources only (list 0); null for anything else.
  ModelNode* getChild(int index, int list) const override;

  const std::vector<std::unique_ptr<VoiceSourceNode>>& sources() const { return sources_; }
  const std::vector<std::unique_ptr<WaypointNode>>& waypoints() const { return waypoints_; }

  // Adopts the source, appends it and posts SourceAddedEvent.
  void addSource(std::unique_ptr<VoiceSourceNode> source);
  // Posts SourceRemovedEvent(index) while the source is still listed, then
  // removes and deletes it. An index that addresses no source removes nothing,
  // but the event is posted all the same.
  void removeSource(int index);
  // Numbers an unnumbered (negative) waypoint max(1, largest + 1), adopts and
  // appends it, posts WaypointAddedEvent.
  void addWaypoint(std::unique_ptr<WaypointNode> waypoint);
  // Posts WaypointRemovedEvent(index), deletes the waypoint and lowers the
  // numbers above its own by one (a WaypointNumberChangedEvent each). An index
  // that addresses no waypoint does nothing.
  void removeWaypoint(int index);
  // Adopts and appends a source without any event (used when a whole
  // document is assigned, which announces the result with one event).
  void adoptSourceSilently(std::unique_ptr<VoiceSourceNode> source);
  // Adopts and appends a waypoint as it is (number included) without any
  // event (used when a document is read, before anyone can listen to it).
  void adoptWaypointSilently(std::unique_ptr<WaypointNode> waypoint);

  // Moves the selection to the waypoint with the next higher (or lower)
  // number, wrapping around; with none selected both select the lowest.
  // Answers the newly selected waypoint, or null.
  WaypointNode* selectNextWaypoint();
  WaypointNode* selectPreviousWaypoint();

  // The probe. Both parameters are optional and not owned; they must outlive
  // the state or be detached first (attachProbeParameters(nullptr, nullptr)).
  void attachProbeParameters(juce::AudioProcessorParameter* x, juce::AudioProcessorParameter* y);
  juce::AudioProcessorParameter* probeXParameter() const { return probeX_; }
  juce::AudioProcessorParameter* probeYParameter() const { return probeY_; }
  // The probe position in map coordinates, clamped into the map; (0, 0) when
  // either parameter is missing.
  juce::Point<double> probePosition() const;
  // Sets both parameters (notifying their listeners), stores the radius
  // clamped to 0.04..0.15 and posts ProbeChangedEvent. Non-finite values
  // change nothing and post nothing.
  void setProbePosition(double x, double y, double radius);
  // The same for a point of the 860 x 560 canvas, undoing the edge scale.
  void setProbeFromCanvasPoint(int canvasX, int canvasY, double radius);
  // The edge scale at the current probe position.
  double probeDisplayScale() const;
  // Posts ProbeChangedEvent, asynchronously when called off the message thread.
  virtual void notifyProbeChanged();

  // -1 when no reroute is running; otherwise the last number it handed out.
  int rerouteCounter = -1;
  // Kept within 0.04..0.15 by the setters.
  double probeRadius = 0.1;
  // Never null; overwritten with a copy when a document is assigned.
  std::unique_ptr<MapTransform> transform;

 private:
  void parameterValueChanged(int parameterIndex, float newValue) override;
  void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
  void setProbeParameters(double x, double y);
  // Deselects the first selected waypoint and answers its number; 0 when
  // none is selected.
  int deselectCurrentWaypoint();
  // Deselects every waypoint in list order, then selects `waypoint` (if any)
  // and answers it.
  WaypointNode* selectAlone(WaypointNode* waypoint);

  std::vector<std::unique_ptr<VoiceSourceNode>> sources_;
  std::vector<std::unique_ptr<WaypointNode>> waypoints_;
  juce::AudioProcessorParameter* probeX_ = nullptr;
  juce::AudioProcessorParameter* probeY_ = nullptr;
};

}  // namespace morvanta
