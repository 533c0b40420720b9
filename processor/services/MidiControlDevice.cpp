/*
 * Keeps one MIDI input open for a fixed callback; open() swaps it at once, while scheduleRestore()
 * remembers the settings until a timer reopens the stored device.
 */
#include "processor/services/MidiControlDevice.h"

#include "app/ApplicationSettings.h"

namespace morvanta {

MidiControlDevice::MidiControlDevice(MidiInputOpener& opener, juce::MidiInputCallback& callback)
    : opener_(opener), callback_(callback) {}

MidiControlDevice::~MidiControlDevice() {
  stopTimer();
  device_.reset();
}

bool MidiControlDevice::open(const juce::String& identifier) {
  // Closing comes before the checks, so an empty or unlisted identifier also ends with no device.
  device_.reset();
  if (identifier.isEmpty()) return false;
  bool listed = false;
  for (const auto& info : opener_.getAvailableDevices()) listed = listed || info.identifier == identifier;
  if (!listed) return false;
  device_ = opener_.openDevice(identifier, callback_);
  if (device_ != nullptr) device_->start();
  return device_ != nullptr;
}

void MidiControlDevice::restore(ApplicationSettings& settings) {
  const juce::String identifier = settings.getMidiDevice();
  if (identifier.isNotEmpty()) open(identifier);
}

void MidiControlDevice::scheduleRestore(ApplicationSettings& settings) {
  // Only the pointer is kept, so the settings must still exist when the timer fires.
  pendingSettings_ = &settings;
  startTimer(restoreDelayMs);
}

void MidiControlDevice::timerCallback() {
  // A JUCE timer repeats until stopped; this makes it fire once.
  stopTimer();
  ApplicationSettings* settings = pendingSettings_;
  pendingSettings_ = nullptr;
  if (settings != nullptr) restore(*settings);
}

}  // namespace morvanta
