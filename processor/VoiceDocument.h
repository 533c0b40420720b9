#pragma once

// The voice document
// ------------------
// The root of the document model that a preset describes: the voice map state
// (its only child, list 0, index 0) and the document-wide settings, plus the
// editor's three interaction modes. The voice processor owns one document for
// its whole life; a load builds a second document and assigns it to the
// processor's with assignDocument, which announces the new content through the
// change events (see ModelChangeEvents.h for their order).
//
// Fields are written directly by their owners, who post the matching event:
// the realtime toggle sets useRealtimeLatency and posts
// RealtimeSetupChangedEvent; the pre-gain knob sets inputGain and posts
// InputAdjustmentChangedEvent; switching generateMode or overlayMode on first
// calls setWaypointMode(false), then sets the mode and posts its event.
// waypointMode excludes the other two modes. All of it runs on the message
// thread.

#include <juce_core/juce_core.h>

#include "processor/VoiceMapStateNode.h"
#include "runtime/ModelRoot.h"

namespace morvanta {

class VoiceDocument : public ModelRoot {
 public:
  // `realtime` is the initial useRealtimeLatency: true for the standalone
  // application (the processor passes whether it runs as one).
  explicit VoiceDocument(bool realtime = true);
  ~VoiceDocument() override;

  int indexOfChild(const ModelNode* child) const override;
  int listOfChild(const ModelNode* child) const override;
  ModelNode* getChild(int index, int list) const override;

  VoiceMapStateNode mapState;

  juce::String realtimeLatencyOption{"Highest Quality"};  // one of the latency option texts
  bool useRealtimeLatency;                                // whether realtime processing is used
  double inputGain = 0.0;                                 // pre-gain in dB
  double inputPitchShift = 0.0;                           // semitones, -24..24 (setInputPitchShift)
  double inputVoicing = 0.0;                              // running share of voiced input frames (worker)
  double inputNote = 60.0;                                // running input pitch as a note number (worker)
  bool generateMode = false;                              // the timbre editor's generated voice is used
  float generatorX = 0.5f;                                // the timbre editor's character position x, 0..1
  float generatorY = 0.5f;                                // and y, 0..1
  float generatorHue = 0.0f;                              // the timbre editor's hue, 0..1
  juce::String presetName;
  bool overlayMode = false;
  bool waypointMode = false;
};

// Makes `target` equal to `source`: preset name, sources and waypoints (the
// old ones removed with their events, the sources copied silently, the
// waypoints added with addWaypoint), map transform, reroute counter, probe
// radius, latency option, realtime flag, input gain and pitch shift. The probe
// parameters, the input averages, the generator values, the modes and the id
// stay. Assigning a document to itself does nothing.
void assignDocument(VoiceDocument& target, const VoiceDocument& source);

// Stores a new option text and posts LatencyOptionChangedEvent, followed by
// RealtimeSetupChangedEvent while realtime is on; the current text does
// nothing.
void setRealtimeLatencyOption(VoiceDocument& document, const juce::String& option);

// Stores the value clamped to -24..24 and posts InputAdjustmentChangedEvent,
// also when the value did not change.
void setInputPitchShift(VoiceDocument& document, double semitones);

// Switches waypoint mode. On: clears generateMode and overlayMode first
// (posting their events). Off: completes a running reroute, numbering the
// waypoints still waiting in the order of their old numbers. Then stores the
// mode and posts WaypointModeChangedEvent. The current mode does nothing.
void setWaypointMode(VoiceDocument& document, bool on);

}  // namespace morvanta
