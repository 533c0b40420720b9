/*
 * Carries MIDI from the delivering thread to the message thread through a fixed ring: capture()
 * copies raw bytes into a slot, and takeQueuedEvents() rebuilds them as messages and updates
 * held_, from which the status line is derived. The overlay's result callback set up in show()
 * drains the ring once more before passing held_ on.
 */
#include "ui/editor/MidiShortcutDialog.h"

#include <cstring>

#include "processor/MidiBinding.h"
#include "processor/MidiLearnHook.h"
#include "ui/editor/MessageDialogs.h"
#include "ui/editor/ShortcutStatusLabel.h"

namespace morvanta {

MidiShortcutDialog::MidiShortcutDialog(MidiLearnHook& midiHost, const juce::String& message,
                                       const juce::MidiMessage& currentEvent)
    : ModalOverlay(TRANS("Assign MIDI shortcut"), message, 0), hook_(midiHost), status_(makeShortcutStatusLabel()) {
  if (describeMidiEvent(currentEvent).isNotEmpty()) held_ = currentEvent;
  addComponent(status_);
  addOkCancelButtons(*this, {}, {});
  refreshStatus();
  // Installed once the ring and status line exist, since capture() may run at once on another
  // thread. The function holds `this`, so the destructor must clear the hook.
  hook_.install([this](const juce::MidiMessage& m) { capture(m); });
  startTimer(20);
}

MidiShortcutDialog::~MidiShortcutDialog() { stopListening(); }

void MidiShortcutDialog::stopListening() {
  stopTimer();
  hook_.clear();
}

juce::String MidiShortcutDialog::statusText() const { return status_->getText(); }

void MidiShortcutDialog::capture(const juce::MidiMessage& message) {
  const int size = message.getRawDataSize();
  // Longer messages are dropped whole, as a slot has a fixed size.
  if (size <= 0 || size > maxMessageBytes) return;
  // The scope publishes the slot when it is destroyed, after the bytes and size are in place, so
  // the reader sees no half-written entry.
  const auto scope = fifo_.write(1);
  if (scope.blockSize1 < 1) return;  // full: dropped
  auto& slot = queue_[static_cast<std::size_t>(scope.startIndex1)];
  std::memcpy(slot.bytes.data(), message.getRawData(), static_cast<std::size_t>(size));
  slot.size = size;
}

void MidiShortcutDialog::takeQueuedEvents() {
  bool changed = false;
  while (fifo_.getNumReady() > 0) {
    const auto scope = fifo_.read(1);
    const auto& slot = queue_[static_cast<std::size_t>(scope.startIndex1)];
    const juce::MidiMessage message(slot.bytes.data(), slot.size);
    if (describeMidiEvent(message).isEmpty()) continue;
    // The last nameable event wins, and an unnameable one after it changes nothing.
    held_ = message;
    changed = true;
  }
  if (changed) refreshStatus();
}

void MidiShortcutDialog::timerCallback() { takeQueuedEvents(); }

void MidiShortcutDialog::refreshStatus() {
  status_->setText(shortcutStatusText(describeMidiEvent(held_), TRANS("Send a MIDI event to assign a shortcut."),
                                      TRANS("Send a MIDI event to change the assignment.")),
                   juce::dontSendNotification);
}

juce::Component::SafePointer<MidiShortcutDialog> MidiShortcutDialog::show(
    juce::Component& parent, MidiLearnHook& midiHost, const juce::String& message,
    const juce::MidiMessage& currentEvent, std::function<void(const juce::MidiMessage&)> onDone) {
  auto dialog = std::make_unique<MidiShortcutDialog>(midiHost, message, currentEvent);
  juce::Component::SafePointer<MidiShortcutDialog> shown(dialog.get());
  ModalOverlay::showAsync(std::move(dialog), parent, [shown, done = std::move(onDone)](int result) {
    if (shown == nullptr) return;
    // Picks up events that arrived since the last timer tick, so one sent just before OK still
    // counts.
    shown->takeQueuedEvents();
    shown->stopListening();
    if (result == 1 && done) done(shown->heldEvent());
  });
  return shown;
}

}  // namespace morvanta
