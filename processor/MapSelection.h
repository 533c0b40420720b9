#pragma once

// Selection on the voice map. Sources and waypoints are never selected
// together: selecting or deselecting a source deselects every waypoint of its
// map state first, and selecting or deselecting a waypoint deselects every
// source. Each changed flag posts its own event, in the order of the changes.

namespace morvanta {

class VoiceSourceNode;
class WaypointNode;

// Stores the flag and posts SourceSelectionChangedEvent; an unchanged flag
// does nothing. A source of the map state first deselects its waypoints.
void setSourceSelected(VoiceSourceNode& source, bool selected);

// For a waypoint of a map state, selecting:
//  - during a reroute, a waiting waypoint (number >= 256) gets the next
//    number (ending the reroute after the last); one that already has its new
//    number is left alone and nothing else happens;
//  - every other waypoint is deselected.
// Then, when the flag changes: every source of the state is deselected, the
// flag stored and WaypointSelectionChangedEvent posted.
void setWaypointSelected(WaypointNode& waypoint, bool selected);

}  // namespace morvanta
