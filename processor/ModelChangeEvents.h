#pragma once

// The change events of the document model
// ---------------------------------------
// Every change to a document is announced with postEvent (runtime/EventBus.h)
// for the model object that changed; listeners tell the events apart with a
// dynamic cast and find the object from the event's ModelPath. The events
// carry nothing except the two removal events, which carry the index of the
// item that is about to go.
//
// Events announce a change that has been made, except SourceRemovedEvent and
// WaypointRemovedEvent: they are delivered while the item is still listed, so
// that a listener can still look it up by the index (which may be out of
// range for SourceRemovedEvent: a listener must check it); the item is
// deleted right after the delivery.
//
// Where one operation posts several events, each is delivered before the
// next is posted; the orders are part of the contract:
//  - addWaypoint of an unnumbered waypoint: its WaypointNumberChanged (posted
//    before adoption, so it reaches nobody), then WaypointAdded on the state.
//  - removeWaypoint: WaypointRemoved on the state, then one
//    WaypointNumberChanged per renumbered waypoint, in list order.
//  - assignDocument: one SourceRemoved per old source (always the last
//    index), per old waypoint a WaypointRemoved (always index 0) with its
//    renumbering events, a WaypointAdded per copied waypoint (copied sources
//    are adopted silently), VoiceMapReplaced on the state, then on the
//    document LatencyOptionChanged, RealtimeSetupChanged and
//    InputAdjustmentChanged.
//  - setRealtimeLatencyOption while realtime is on: LatencyOptionChanged,
//    then RealtimeSetupChanged.
//  - setWaypointMode(true): GenerateModeChanged and OverlayModeChanged for the
//    modes it clears, then WaypointModeChanged; setWaypointMode(false) during
//    a reroute: the numbering events, RerouteFinished, WaypointModeChanged.
//  - selecting a source deselects the selected waypoint first: its
//    WaypointSelectionChanged comes before SourceSelectionChanged.

#include "runtime/ModelListener.h"

namespace morvanta {

// Posted for a voice source (VoiceSourceNode).
struct SourceRenamedEvent : juce::Message {};           // its name changed
struct SourceEnabledChangedEvent : juce::Message {};    // its enabled flag changed
struct SourceSelectionChangedEvent : juce::Message {};  // its selected flag changed

// Posted for a waypoint (WaypointNode).
struct WaypointMovedEvent : juce::Message {};             // its position changed
struct WaypointNumberChangedEvent : juce::Message {};     // its number changed
struct WaypointSelectionChangedEvent : juce::Message {};  // its selected flag changed
struct WaypointBindingChangedEvent : juce::Message {};    // its MIDI or key binding changed

// Posted for the voice map state (VoiceMapStateNode).
struct RerouteStartedEvent : juce::Message {};    // rerouting began (counter set to 0)
struct RerouteFinishedEvent : juce::Message {};   // the reroute counter went back to -1
struct VoiceMapReplacedEvent : juce::Message {};  // sources and waypoints replaced from another document
struct SourceAddedEvent : juce::Message {};       // a source was appended (the last one)
struct WaypointAddedEvent : juce::Message {};     // a waypoint was appended (the last one)
struct ProbeChangedEvent : juce::Message {};      // probe position or radius changed

// A source is about to be removed; `index` is the index passed to removeSource.
struct SourceRemovedEvent : juce::Message {
  explicit SourceRemovedEvent(int removedIndex) : index(removedIndex) {}
  const int index;
};

// A waypoint is about to be removed; it is still listed at `index`.
struct WaypointRemovedEvent : juce::Message {
  explicit WaypointRemovedEvent(int removedIndex) : index(removedIndex) {}
  const int index;
};

// Posted for the voice document (VoiceDocument).
struct LatencyOptionChangedEvent : juce::Message {};    // the realtime latency option text changed
struct RealtimeSetupChangedEvent : juce::Message {};    // the realtime processing set-up must be rebuilt
struct InputAdjustmentChangedEvent : juce::Message {};  // input gain or pitch shift changed
struct OverlayModeChangedEvent : juce::Message {};      // overlayMode changed
struct WaypointModeChangedEvent : juce::Message {};     // waypointMode changed
struct GenerateModeChangedEvent : juce::Message {};     // generateMode changed

// Posted for the settings store (a ModelRoot) when "interfaceLanguage" changed.
struct InterfaceLanguageChangedEvent : juce::Message {};

}  // namespace morvanta
