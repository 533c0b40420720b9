#pragma once

// The MIDI-learn hook of the voice processor: a function slot and an active
// flag. While the flag is set, the processor hands every incoming MIDI
// message to the function (its services do so on the message thread, at the
// timer tick after the message arrived; deliver() itself may be called on
// any thread, the audio thread included). The shortcut dialog installs a capture function
// when it opens and removes it when it closes.
//
// deliver() never blocks and never allocates by itself: when the message
// thread is just installing or removing the function, the message is dropped.
// The installed function must be as careful (the shortcut dialog's only
// copies the bytes into a preallocated queue).

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

namespace morvanta {

class MidiLearnHook {
 public:
  using Capture = std::function<void(const juce::MidiMessage&)>;

  MidiLearnHook() = default;
  MidiLearnHook(const MidiLearnHook&) = delete;
  MidiLearnHook& operator=(const MidiLearnHook&) = delete;

  // Installs `capture` and sets the active flag (message thread).
  void install(Capture capture);
  // Clears the active flag and removes the function; when this returns, the
  // function is not running and will not be called again (message thread).
  void clear();

  bool isActive() const { return active_.load(std::memory_order_acquire); }

  // Hands `message` to the installed function while the hook is active.
  void deliver(const juce::MidiMessage& message);

 private:
  std::atomic<bool> active_{false};
  juce::SpinLock lock_;  // guards capture_
  Capture capture_;
};

}  // namespace morvanta
