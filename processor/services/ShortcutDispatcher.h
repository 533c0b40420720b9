#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvanta {

class ApplicationSettings;
class MidiLearnHook;
class MidiMessageQueue;
class ProbeGlide;
class VoiceDocument;

// Turns the queued MIDI messages into waypoint jumps and shortcut actions, on
// the message thread. For each message in arrival order:
//  - while the MIDI-learn hook is active, the hook gets it and nothing else
//    happens;
//  - every waypoint whose MIDI binding has the message's (non-empty) display
//    text is selected and glided to, in list order;
//  - then the first shortcut action whose stored MIDI shortcut matches runs;
//    at most one per message.
// So a message that is both waypoint 2's binding and the "WaypointNext"
// shortcut selects 2, then moves on to 3 and glides there.
class ShortcutDispatcher {
 public:
  ShortcutDispatcher(VoiceDocument& document, ApplicationSettings& settings, MidiLearnHook& learnHook,
                     ProbeGlide& glide);

  // Handles every message waiting in `queue`; answers how many.
  int drain(MidiMessageQueue& queue);
  // Handles one message.
  void handle(const juce::MidiMessage& message);

 private:
  VoiceDocument& document_;
  ApplicationSettings& settings_;
  MidiLearnHook& learnHook_;
  ProbeGlide& glide_;
};

}  // namespace morvanta
