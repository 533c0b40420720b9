#pragma once

// What the settings window and the About box need of the audio side: the
// audio device manager whose device type, device, sample rate and buffer
// size the panel shows and changes; the voice processor's MIDI control
// device and MIDI-learn hook; and two readings for the About box. The audio
// device holder, which owns the device manager and the processor,
// implements it; without one (no audio side yet) the panel shows no device
// rows and the MIDI shortcut cells cannot be used.

#include <juce_audio_devices/juce_audio_devices.h>

namespace morvanta {

class MidiLearnHook;

class AudioSettingsHost {
 public:
  virtual juce::AudioDeviceManager& audioDeviceManager() = 0;

  // The hook through which the processor hands incoming MIDI to the MIDI
  // shortcut dialog.
  virtual MidiLearnHook& midiLearnHook() = 0;

  // Opens `identifier` (one of juce::MidiInput::getAvailableDevices()) as the
  // processor's MIDI control device; "" closes it.
  virtual void openMidiControlDevice(const juce::String& identifier) = 0;
  // The identifier of the open MIDI control device, "" for none.
  virtual juce::String openMidiControlDeviceIdentifier() const = 0;

  // The processor's recent processing load (1 = the whole block time).
  virtual double processingLoad() const = 0;
  // The smallest recent fill of the processor's output queue, in samples.
  virtual int minimumFillHistory() const = 0;

 protected:
  ~AudioSettingsHost() = default;
};

}  // namespace morvanta
