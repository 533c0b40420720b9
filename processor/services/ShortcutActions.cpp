/*
 * Decides whether a MIDI message stands for a shortcut action and carries actions out on the
 * document. The table supplies identifiers and their order, the matcher compares display texts,
 * and performShortcutAction switches on the action found. Waypoint actions change the selection
 * first and then glide to the waypoint that came out of it, while pitch actions go through
 * setInputPitchShift.
 */
#include "processor/services/ShortcutActions.h"

#include <cmath>

#include "app/ApplicationSettings.h"
#include "processor/MapSelection.h"
#include "processor/MidiBinding.h"
#include "processor/VoiceDocument.h"
#include "processor/services/ProbeGlide.h"

namespace morvanta {

const std::array<ShortcutActionInfo, 5>& shortcutActionTable() {
  static const std::array<ShortcutActionInfo, 5> table{{
      {ShortcutAction::waypointNext, "WaypointNext"},
      {ShortcutAction::waypointPrevious, "WaypointPrev"},
      {ShortcutAction::waypointRestart, "WaypointRestart"},
      {ShortcutAction::pitchUpOneOctave, "PitchUpOneOctave"},
      {ShortcutAction::pitchDownOneOctave, "PitchDownOneOctave"},
  }};
  return table;
}

MidiShortcutMatch::MidiShortcutMatch(ApplicationSettings& settings, const juce::MidiMessage& message)
    : settings_(settings), message_(message), description_(describeMidiEvent(message)) {}

bool MidiShortcutMatch::operator()(const juce::String& actionIdentifier) const {
  if (description_.isEmpty()) return false;
  // The stored shortcut is fetched and described on each call; only the message's own text is kept
  // from construction.
  return describeMidiEvent(settings_.getMidiShortcut(actionIdentifier)) == description_;
}

WaypointNode* firstWaypointInOrder(const VoiceDocument& document) {
  WaypointNode* first = nullptr;
  for (const auto& waypoint : document.mapState.waypoints()) {
    const int number = waypoint->number;
    if (number < 1 || number >= unorderedWaypointNumber) continue;
    // Strictly smaller keeps the earlier of two equal numbers: for 3, 1, 1 in list order the
    // second waypoint is returned, not the third.
    if (first == nullptr || number < first->number) first = waypoint.get();
  }
  return first;
}

namespace {

void glideToSelected(WaypointNode* waypoint, ProbeGlide& glide) {
  // Null means the selection call gave no waypoint; a glide already running then keeps its target.
  if (waypoint != nullptr) glide.jumpTo(waypoint->x, waypoint->y);
}

// Only a shift that stays inside -24..24 is applied; setInputPitchShift posts
// InputAdjustmentChangedEvent.
void shiftPitch(VoiceDocument& document, double semitones) {
  const double current = document.inputPitchShift;
  // A NaN makes both comparisons below false and would get through to setInputPitchShift, so it
  // has to be stopped here.
  if (!std::isfinite(current)) return;
  if (semitones > 0 ? current > 6.0 : current < -6.0) return;
  setInputPitchShift(document, current + semitones);
}

}  // namespace

void performShortcutAction(ShortcutAction action, VoiceDocument& document, ProbeGlide& glide) {
  VoiceMapStateNode& state = document.mapState;
  switch (action) {
    case ShortcutAction::waypointNext:
      glideToSelected(state.selectNextWaypoint(), glide);
      break;
    case ShortcutAction::waypointPrevious:
      glideToSelected(state.selectPreviousWaypoint(), glide);
      break;
    case ShortcutAction::waypointRestart: {
      WaypointNode* first = firstWaypointInOrder(document);
      // Tested before anything is deselected, so the selection stays as it was when no waypoint
      // has a place in the order.
      if (first == nullptr) break;
      // Clears whatever was selected, the first waypoint included, before that one alone is
      // selected again.
      for (const auto& waypoint : state.waypoints()) setWaypointSelected(*waypoint, false);
      setWaypointSelected(*first, true);
      glideToSelected(first, glide);
      break;
    }
    case ShortcutAction::pitchUpOneOctave:
      shiftPitch(document, 12.0);
      break;
    case ShortcutAction::pitchDownOneOctave:
      shiftPitch(document, -12.0);
      break;
  }
}

}  // namespace morvanta
