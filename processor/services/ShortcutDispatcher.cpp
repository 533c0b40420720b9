/*
 * Takes queued MIDI messages one at a time and turns them into calls on the learn hook, the
 * selection and the glide, keeping no state of its own between messages. Bindings run before
 * shortcuts, so an action works on the selection the bindings left.
 */
#include "processor/services/ShortcutDispatcher.h"

#include "processor/MapSelection.h"
#include "processor/MidiBinding.h"
#include "processor/MidiLearnHook.h"
#include "processor/VoiceDocument.h"
#include "processor/services/MidiMessageQueue.h"
#include "processor/services/ProbeGlide.h"
#include "processor/services/ShortcutActions.h"

namespace morvanta {

ShortcutDispatcher::ShortcutDispatcher(VoiceDocument& document, ApplicationSettings& settings, MidiLearnHook& learnHook,
                                       ProbeGlide& glide)
    : document_(document), settings_(settings), learnHook_(learnHook), glide_(glide) {}

int ShortcutDispatcher::drain(MidiMessageQueue& queue) {
  int handled = 0;
  juce::MidiMessage message;
  while (queue.pop(message)) {
    handle(message);
    ++handled;
  }
  // Printing is left to this side, since the push must not hold up the MIDI thread.
  queue.reportDropsOnce();
  return handled;
}

void ShortcutDispatcher::handle(const juce::MidiMessage& message) {
  // Asked anew for each message, so a hook that turns inactive during a drain leaves the remaining
  // messages to act as shortcuts.
  if (learnHook_.isActive()) {
    learnHook_.deliver(message);
    return;
  }
  const MidiShortcutMatch matches(settings_, message);
  // Without this return an empty text would equal that of a waypoint whose binding is also
  // described as empty.
  if (matches.description().isEmpty()) return;

  // Selecting a waypoint may renumber others (a running reroute), but never
  // adds or removes one, so the list can be walked while it happens.
  for (const auto& waypoint : document_.mapState.waypoints()) {
    if (describeMidiEvent(waypoint->midiBinding) != matches.description()) continue;
    setWaypointSelected(*waypoint, true);
    // Each jump replaces the target, so with several matches the probe heads for the last one in
    // the list.
    glide_.jumpTo(waypoint->x, waypoint->y);
  }
  for (const auto& entry : shortcutActionTable()) {
    if (!matches(entry.identifier)) continue;
    performShortcutAction(entry.action, document_, glide_);
    break;
  }
}

}  // namespace morvanta
