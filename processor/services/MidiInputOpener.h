#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace morvanta {

// An open MIDI input: destroying it closes the device.
class OpenMidiInput {
 public:
  virtual ~OpenMidiInput() = default;
  // Starts delivering the device's messages to the callback it was opened with.
  virtual void start() = 0;
  virtual juce::String identifier() const = 0;
};

// Lists and opens MIDI input devices. The voice processor reaches its MIDI
// control device only through this seam, so tests can run without a MIDI
// system (see FakeMidiInputOpener in the tests).
class MidiInputOpener {
 public:
  virtual ~MidiInputOpener() = default;
  virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;
  // The device with that identifier opened for `callback`, or null.
  virtual std::unique_ptr<OpenMidiInput> openDevice(const juce::String& identifier,
                                                    juce::MidiInputCallback& callback) = 0;
};

// The system's MIDI inputs, through juce::MidiInput.
class JuceMidiInputOpener final : public MidiInputOpener {
 public:
  juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override;
  std::unique_ptr<OpenMidiInput> openDevice(const juce::String& identifier, juce::MidiInputCallback& callback) override;
};

}  // namespace morvanta
