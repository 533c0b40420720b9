#include "processor/MidiLearnHook.h"

namespace morvanta {

void MidiLearnHook::install(Capture capture) {
  {
    const juce::SpinLock::ScopedLockType hold(lock_);
    capture_ = std::move(capture);
  }
  active_.store(true, std::memory_order_release);
}

void MidiLearnHook::clear() {
  active_.store(false, std::memory_order_release);
  Capture removed;
  {
    // Waits for a delivery in progress; the function is freed outside the lock.
    const juce::SpinLock::ScopedLockType hold(lock_);
    removed.swap(capture_);
  }
}

void MidiLearnHook::deliver(const juce::MidiMessage& message) {
  if (!isActive()) return;
  const juce::SpinLock::ScopedTryLockType attempt(lock_);
  if (attempt.isLocked() && capture_) capture_(message);
}

}  // namespace morvanta
