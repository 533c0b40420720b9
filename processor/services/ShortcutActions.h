#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace morvanta {

class ApplicationSettings;
class ProbeGlide;
class VoiceDocument;
class WaypointNode;

// The five shortcut actions, in the order in which an incoming MIDI message
// is compared with their stored shortcuts (the first match wins).
enum class ShortcutAction { waypointNext, waypointPrevious, waypointRestart, pitchUpOneOctave, pitchDownOneOctave };

struct ShortcutActionInfo {
  ShortcutAction action;
  const char* identifier;  // as stored after "key" and "midi" in the settings
};

const std::array<ShortcutActionInfo, 5>& shortcutActionTable();

// Whether an incoming message is the MIDI shortcut stored for an action:
// made once per message, it compares display texts (describeMidiEvent), and
// a message described as "" matches nothing, even an unbound shortcut.
class MidiShortcutMatch {
 public:
  MidiShortcutMatch(ApplicationSettings& settings, const juce::MidiMessage& message);
  bool operator()(const juce::String& actionIdentifier) const;
  const juce::String& description() const { return description_; }

 private:
  ApplicationSettings& settings_;
  juce::MidiMessage message_;
  juce::String description_;
};

// Runs one action on the document; waypoint actions glide the probe to the
// waypoint they select.
void performShortcutAction(ShortcutAction action, VoiceDocument& document, ProbeGlide& glide);

// "Restart from the First Waypoint": the waypoint with the smallest number
// in 1..65535 (the first in list order on a tie), or null. Waypoints without
// a place in the order (new ones, -1, and preset defaults, 0) never count.
WaypointNode* firstWaypointInOrder(const VoiceDocument& document);

}  // namespace morvanta
