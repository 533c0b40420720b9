/*
 * Wires the services together and forwards each outside call to the one that handles it. MIDI
 * messages enter through the callback and wait in the queue until a tick drains them, moves the
 * probe and then feeds the advice. Several services hold references to one another, so the member
 * order matters: each is built after the members it refers to.
 */
#include "processor/services/ProcessorServices.h"

#include "app/ApplicationSettings.h"
#include "processor/VoiceDocument.h"

namespace morvanta {
namespace {

std::unique_ptr<MidiInputOpener> systemOpenerUnless(std::unique_ptr<MidiInputOpener> opener) {
  if (opener != nullptr) return opener;
  return std::make_unique<JuceMidiInputOpener>();
}

ProcessorServices::Clock clockOrDefault(ProcessorServices::Clock clock) {
  // Calling an empty std::function throws, so tick relies on this fallback.
  if (clock) return clock;
  return [] { return juce::Time::getApproximateMillisecondCounter(); };
}

}  // namespace

ProcessorServices::ProcessorServices(VoiceDocument& document, ApplicationSettings& settings, MidiLearnHook& learnHook,
                                     std::unique_ptr<MidiInputOpener> opener, Clock clock)
    : document_(document),
      settings_(settings),
      clock_(clockOrDefault(std::move(clock))),
      opener_(systemOpenerUnless(std::move(opener))),
      learnHook_(learnHook),
      glide_(document.mapState),
      dispatcher_(document, settings, learnHook_, glide_),
      map_(document.mapState),
      follower_(document, map_),
      midiDevice_(*opener_, *this) {}

ProcessorServices::~ProcessorServices() { midiDevice_.close(); }

void ProcessorServices::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) {
  // The result can be ignored because the queue itself counts what it refuses.
  midiQueue_.tryPush(message);
}

void ProcessorServices::tick(const ServiceTick& state) {
  if (state.nonRealtime) return;
  // Draining comes first so that a jump made by these messages already moves the probe in this
  // tick, and the advice is handed the map state after that move.
  dispatcher_.drain(midiQueue_);
  glide_.tick(document_.mapState);
  AdviceInputs inputs;
  inputs.voicing = document_.inputVoicing;
  inputs.note = document_.inputNote;
  inputs.meter = state.inputMeter;
  inputs.workerRunning = state.workerRunning;
  inputs.lastUnderrunMs = state.lastUnderrunMs;
  inputs.lastRestartMs = state.lastRestartMs;
  advice_.tick(inputs, document_.mapState, clock_());
}

void ProcessorServices::handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) {
  follower_.handleModelEvent(path, event);
}

void ProcessorServices::stateRestored() {
  // The glide still holds its target from before the load; a running glide would otherwise pull
  // the restored probe towards it.
  glide_.settleAt(document_.mapState);
  midiDevice_.scheduleRestore(settings_);
}

}  // namespace morvanta
