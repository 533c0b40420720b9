#pragma once

// The MIDI-shortcut dialog: "Assign MIDI shortcut", the caller's message, a
// status line and OK / Cancel. While it is open it listens through the voice
// processor's MIDI-learn hook: every incoming message that describeMidiEvent
// can name becomes the held event (others are ignored). Closing it, with
// either result, switches the hook off. onDone gets the held event and runs
// only for OK.
//
// The hook's function runs on the thread that delivers the MIDI: it only
// copies the bytes into a preallocated queue, which a message-thread timer
// empties.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

#include "ui/editor/ModalOverlay.h"

namespace morvanta {

class MidiLearnHook;

class MidiShortcutDialog : public ModalOverlay, private juce::Timer {
 public:
  MidiShortcutDialog(MidiLearnHook& midiHost, const juce::String& message, const juce::MidiMessage& currentEvent);
  ~MidiShortcutDialog() override;

  // Shows the dialog on `parent` (posted to the message thread).
  static juce::Component::SafePointer<MidiShortcutDialog> show(juce::Component& parent, MidiLearnHook& midiHost,
                                                               const juce::String& message,
                                                               const juce::MidiMessage& currentEvent,
                                                               std::function<void(const juce::MidiMessage&)> onDone);

  // The held event; the default message (F0 F7) while none is held.
  const juce::MidiMessage& heldEvent() const { return held_; }
  juce::String statusText() const;

  // Takes the queued messages now (the timer does this every 20 ms).
  void takeQueuedEvents();

  // Stops listening (done when the dialog closes).
  void stopListening();

 private:
  static constexpr int queueSize = 32;
  static constexpr int maxMessageBytes = 32;
  struct QueuedMessage {
    std::array<juce::uint8, maxMessageBytes> bytes{};
    int size = 0;
  };

  void capture(const juce::MidiMessage& message);
  void timerCallback() override;
  void refreshStatus();

  MidiLearnHook& hook_;
  juce::MidiMessage held_;
  std::shared_ptr<juce::Label> status_;
  juce::AbstractFifo fifo_{queueSize};
  std::array<QueuedMessage, queueSize> queue_;
};

}  // namespace morvanta
