#pragma once

// The audio device holder
// -----------------------
// Ties the voice processor to the audio hardware for the application: it
// owns the processor, a juce::AudioDeviceManager and a
// juce::AudioProcessorPlayer. At start it makes the processor as the
// standalone application's, opens the device set-up stored under
// "Audio"/"audioSetup" (the defaults when there is none, it is not a
// DEVICESETUP, or its device is gone), restores the processor state from
// "State"/"savedState", loads the model, starts playing and reopens the MIDI
// control device stored under "Audio"/"midiDevice" (the processor owns it and
// opens only a device the system lists). At the end it stores the device
// set-up again.
//
// A "savedState" that does not decode or that the processor refuses leaves
// the processor in its initial state; its text is kept once under
// "State"/"savedStateRejected" and one line on standard error says why.
// Without any usable device the application runs silent.
//
// It is also the settings window's view of the audio side
// (AudioSettingsHost). Everything here runs on the message thread except the
// device callbacks, which only forward to the player.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

#include "app/settings/AudioSettingsHost.h"

namespace morvanta {

class ApplicationSettings;
class VoiceProcessor;

class AudioDeviceHolder final : public AudioSettingsHost,
                                private juce::AudioIODeviceCallback,
                                private juce::ChangeListener {
 public:
  struct Options {
    // Called before the device manager is initialised (tests add a device
    // type of their own; then only the types added are used).
    std::function<void(juce::AudioDeviceManager&)> addDeviceTypes;
    bool loadModel = true;
    // A device type to open ("JACK", "ALSA"), with its default devices, in
    // place of the stored set-up; when it cannot open, no device is open
    // (no fall-back to another type) and deviceError() says why.
    juce::String deviceType;
  };

  explicit AudioDeviceHolder(ApplicationSettings& settings);
  AudioDeviceHolder(ApplicationSettings& settings, Options options);
  ~AudioDeviceHolder();

  VoiceProcessor& processor() const { return *processor_; }

  // Stores the processor's state as "State"/"savedState".
  void savePluginState();
  // Stops playing: the player lets go of the processor.
  void stopPlaying();

  // "JACK, system, 48000 Hz, 128 samples", or "" without a device.
  juce::String deviceDescription();
  // Why the last attempt to open a device failed ("" when it did not).
  juce::String deviceError() const { return deviceError_; }

  juce::AudioDeviceManager& audioDeviceManager() override { return manager_; }
  MidiLearnHook& midiLearnHook() override;
  void openMidiControlDevice(const juce::String& identifier) override;
  juce::String openMidiControlDeviceIdentifier() const override;
  double processingLoad() const override;
  int minimumFillHistory() const override;

 private:
  void openDevices();
  void openDeviceType(int inputs, int outputs);
  void restoreState();
  void changeListenerCallback(juce::ChangeBroadcaster* source) override;
  // Tells the processor (and standard error) about a new device.
  void showDevice();

  void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                        int numOutputs, int numSamples,
                                        const juce::AudioIODeviceCallbackContext& context) override;
  void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
  void audioDeviceStopped() override;
  void audioDeviceError(const juce::String& message) override;

  ApplicationSettings& settings_;
  Options options_;
  juce::String deviceError_;
  juce::AudioDeviceManager manager_;
  std::unique_ptr<VoiceProcessor> processor_;
  juce::AudioProcessorPlayer player_;
  std::atomic<int> maxBlock_{0};  // the device's buffer size: longer callbacks are split
};

}  // namespace morvanta
