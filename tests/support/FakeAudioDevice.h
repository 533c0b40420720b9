#pragma once

// An in-process audio device type for tests: "Fake" with the devices
// "Fake Device 1" and "Fake Device 2" (each both input and output, two
// channels each way), sample rates 44100 and 48000 (48000 by default) and
// buffer sizes 64, 128, 256 and 512 (256 by default). A started device calls
// its callback from a thread of its own at about the real pace, with silent
// input. Counters tell how often devices were opened.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace morvanta::test {

class FakeAudioDeviceType : public juce::AudioIODeviceType {
 public:
  static constexpr const char* typeName = "Fake";

  FakeAudioDeviceType();

  void scanForDevices() override {}
  juce::StringArray getDeviceNames(bool wantInputNames) const override;
  int getDefaultDeviceIndex(bool forInput) const override;
  int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
  bool hasSeparateInputsAndOutputs() const override { return false; }
  juce::AudioIODevice* createDevice(const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

  // How many times a device of this type was opened.
  static std::atomic<int>& opens();
};

}  // namespace morvanta::test
