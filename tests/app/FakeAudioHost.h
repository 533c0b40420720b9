#pragma once

// An audio settings host for the settings panel's tests: a real device
// manager on the fake device type, a real MIDI-learn hook, and a processor
// stand-in that records which MIDI control devices it was asked to open.

#include "app/settings/AudioSettingsHost.h"
#include "processor/MidiLearnHook.h"
#include "support/FakeAudioDevice.h"

namespace morvanta::test {

class FakeAudioHost final : public AudioSettingsHost {
 public:
  FakeAudioHost() {
    manager_.addAudioDeviceType(std::make_unique<FakeAudioDeviceType>());
    initialised_ = manager_.initialise(2, 2, nullptr, true).isEmpty();
  }
  ~FakeAudioHost() { manager_.closeAudioDevice(); }

  bool initialised() const { return initialised_ && manager_.getCurrentAudioDevice() != nullptr; }

  juce::AudioDeviceManager& audioDeviceManager() override { return manager_; }
  MidiLearnHook& midiLearnHook() override { return hook_; }
  void openMidiControlDevice(const juce::String& identifier) override {
    opened.add(identifier);
    open_ = identifier;
  }
  juce::String openMidiControlDeviceIdentifier() const override { return open_; }
  double processingLoad() const override { return 0.25; }
  int minimumFillHistory() const override { return 96; }

  juce::StringArray opened;  // every identifier asked for, in order

 private:
  juce::AudioDeviceManager manager_;
  MidiLearnHook hook_;
  juce::String open_;
  bool initialised_ = false;
};

}  // namespace morvanta::test
