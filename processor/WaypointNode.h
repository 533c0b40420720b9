#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "runtime/ModelNode.h"

namespace morvanta {

// A numbered position on the voice map that the probe can step to, bound to a
// key or a MIDI event. Waypoints are children (list 1) of the
// VoiceMapStateNode, which numbers them 1..count (see VoiceMapStateNode for
// the reroute, during which a waiting waypoint holds 256 times its old
// number). The model assumes numbers up to 255.
//
// Fields are written directly by their owners, who post the matching event:
// WaypointMovedEvent after the position, WaypointBindingChangedEvent after a
// binding; the selection goes through setWaypointSelected (MapSelection.h).
class WaypointNode : public ModelNode {
 public:
  WaypointNode() = default;

  int number = -1;                // 1-based place in the waypoint order ("id"); -1 = not numbered yet
  juce::MidiMessage midiBinding;  // "midiBinding"; the default message F0 F7 means unbound
  juce::KeyPress keyBinding;      // "keyBinding"; key code 0 means unbound
  double x = 0.0;                 // map position ("x", "y")
  double y = 0.0;
  bool flag = true;       // carried through copies
  bool selected = false;  // selection on the map
};

// A waypoint whose number is at least this waits for its new number in a
// running reroute (it holds 256 times its old number).
inline constexpr int rerouteWaitingNumber = 256;
// Numbers from here on stand for no place in the waypoint order.
inline constexpr int unorderedWaypointNumber = 65536;

// The key that jumps to the waypoint: its key binding when it has one, else
// the digit keys 1..9 for waypoints 1..9 and 0 for waypoint 10; any other
// number has no key (key code 0).
juce::KeyPress getWaypointKey(const WaypointNode& waypoint);

}  // namespace morvanta
