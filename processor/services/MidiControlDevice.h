#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <memory>

#include "processor/services/MidiInputOpener.h"

namespace morvanta {

class ApplicationSettings;

// The one MIDI input whose messages drive the shortcuts and waypoints. It
// holds at most one open device; opening another closes the previous one
// first. Only identifiers that the opener lists are opened: the identifier
// comes from the settings file, and nothing else may reach the MIDI system.
// A failed open leaves no device, and the stored "midiDevice" keeps the
// identifier so that the next document load tries again.
//
// Message thread only.
class MidiControlDevice : private juce::Timer {
 public:
  static constexpr int restoreDelayMs = 500;

  // `callback` receives the messages of every device opened here; both must
  // outlive this object.
  MidiControlDevice(MidiInputOpener& opener, juce::MidiInputCallback& callback);
  ~MidiControlDevice() override;

  // Closes the current device, then opens and starts the listed device with
  // that identifier, if any. Answers whether a device is open afterwards.
  bool open(const juce::String& identifier);
  // Opens the "midiDevice" of the settings' "Audio" section; an empty
  // identifier leaves the current device as it is.
  void restore(ApplicationSettings& settings);
  // Restores from `settings` after restoreDelayMs (a document was loaded);
  // nothing happens once this object is gone. A later call restarts the wait.
  void scheduleRestore(ApplicationSettings& settings);

  bool isOpen() const { return device_ != nullptr; }
  juce::String openIdentifier() const { return device_ != nullptr ? device_->identifier() : juce::String(); }
  // Closes the device, if any.
  void close() { device_.reset(); }

 private:
  void timerCallback() override;

  MidiInputOpener& opener_;
  juce::MidiInputCallback& callback_;
  std::unique_ptr<OpenMidiInput> device_;
  ApplicationSettings* pendingSettings_ = nullptr;
};

}  // namespace morvanta
