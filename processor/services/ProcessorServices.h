#pragma once

// The voice processor's message-thread services
// ---------------------------------------------
// Everything the processor does on its timer and for the document's change
// events, apart from running the engine:
//  - the MIDI control device (MidiControlDevice) delivers into a
//    preallocated queue (MidiMessageQueue) on the MIDI thread; each tick
//    drains it into waypoint jumps and shortcut actions (ShortcutDispatcher),
//    or into the MIDI-learn hook while a shortcut dialog listens;
//  - a jump glides the probe to its target over 30 ticks (ProbeGlide);
//  - the voice map model (VoiceMapModel) follows the document's sources
//    (MapSourceFollower) and hands every mixed timbre to the timbre listener,
//    from which the engine worker takes its conditioning;
//  - the advice monitor (InputAdviceMonitor) tells the editor when the input
//    pitch is out of range, the level stays low or the audio glitches.
// In non-realtime processing a tick does nothing at all: MIDI messages wait
// in the queue (up to its capacity) until realtime processing resumes.
//
// The owner (the processor) forwards its timer ticks, its model events and
// the loading of a state; it passes the few values of its own that the
// advice needs (ServiceTick). Time comes from an injected clock, so the
// services run headless in tests, tick by tick. Everything here runs on the
// message thread except handleIncomingMidiMessage (the MIDI thread).

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "processor/MidiLearnHook.h"
#include "processor/services/InputAdviceMonitor.h"
#include "processor/services/MapSourceFollower.h"
#include "processor/services/MidiControlDevice.h"
#include "processor/services/MidiInputOpener.h"
#include "processor/services/MidiMessageQueue.h"
#include "processor/services/ProbeGlide.h"
#include "processor/services/ShortcutDispatcher.h"
#include "ui/voicemap/VoiceMapModel.h"

namespace morvanta {

class ApplicationSettings;
class VoiceDocument;

// The processor's own state that a tick reads.
struct ServiceTick {
  bool nonRealtime = false;  // the framework's non-realtime flag
  bool workerRunning = false;
  float inputMeter = 0.0f;
  std::optional<std::uint32_t> lastUnderrunMs;  // none: no underrun yet
  std::optional<std::uint32_t> lastRestartMs;   // none: no chain built yet
};

class ProcessorServices final : public juce::MidiInputCallback {
 public:
  using Clock = std::function<std::uint32_t()>;

  // The document, the settings and the MIDI-learn hook (the processor's,
  // which the shortcut dialogs install into) must outlive the services. A
  // null opener uses the system's MIDI inputs; an empty clock the
  // approximate millisecond counter.
  ProcessorServices(VoiceDocument& document, ApplicationSettings& settings, MidiLearnHook& learnHook,
                    std::unique_ptr<MidiInputOpener> opener = nullptr, Clock clock = {});
  // Closes the MIDI device first, so no MIDI callback runs while the rest goes.
  ~ProcessorServices() override;

  // MIDI thread: queues a copy of the message; nothing else.
  void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

  // One timer tick: MIDI dispatch, glide, advice (nothing in non-realtime
  // processing).
  void tick(const ServiceTick& state);
  // A document change event, as the processor's listener receives it.
  void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event);
  // A state was loaded into the document: the glide settles on the restored
  // probe and the MIDI control device is restored 500 ms later.
  void stateRestored();
  // A processing chain was built: the advice windows start again.
  void chainBuilt() { advice_.chainBuilt(); }

  // The settings window's choice of device, and the document load's restore.
  bool openMidiControlDevice(const juce::String& identifier) { return midiDevice_.open(identifier); }
  void restoreMidiControlDevice() { midiDevice_.restore(settings_); }

  // The editor's handlers: the advice callback (empty: nothing is called),
  // the MIDI-learn hook (given at construction), and the handler of
  // RealtimeSetupChangedEvent.
  void setAdviceHandler(std::function<void(int)> handler) { advice_.setHandler(std::move(handler)); }
  MidiLearnHook& midiLearnHook() { return learnHook_; }
  void setRealtimeSetupHandler(std::function<void()> handler) { follower_.setRealtimeSetupHandler(std::move(handler)); }
  // Receives the 128 mixed timbre values after every mixing pass.
  void setTimbreListener(VoiceMapModel::MixListener listener) { map_.setMixListener(std::move(listener)); }

  VoiceMapModel& mapModel() { return map_; }
  ProbeGlide& glide() { return glide_; }
  InputAdviceMonitor& advice() { return advice_; }
  MidiMessageQueue& midiQueue() { return midiQueue_; }
  MidiControlDevice& midiDevice() { return midiDevice_; }

 private:
  VoiceDocument& document_;
  ApplicationSettings& settings_;
  Clock clock_;
  std::unique_ptr<MidiInputOpener> opener_;
  MidiLearnHook& learnHook_;
  MidiMessageQueue midiQueue_;
  ProbeGlide glide_;
  ShortcutDispatcher dispatcher_;
  InputAdviceMonitor advice_;
  VoiceMapModel map_;
  MapSourceFollower follower_;
  MidiControlDevice midiDevice_;  // last: closed first
};

}  // namespace morvanta
