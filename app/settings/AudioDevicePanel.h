#pragma once

// The audio device rows of the settings panel: device type, output and input
// device, sample rate ("48000 Hz") and buffer size ("128 samples (3 ms)",
// the milliseconds at the current rate, rounded). Each choice is applied to
// the device manager at once (which restarts the device) and reported
// through onChange, so the caller can store the new state; the lists follow
// the device manager when its device changes by other means.

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <vector>

#include "app/settings/SettingRow.h"

namespace morvanta {

class AudioDevicePanel : public juce::Component, private juce::ChangeListener {
 public:
  explicit AudioDevicePanel(juce::AudioDeviceManager& deviceManager);
  ~AudioDevicePanel() override;

  // After every change made here; the text is JUCE's error ("" when the
  // device opened).
  std::function<void(const juce::String& error)> onChange;

  void retranslate();
  // Reads the lists and the current choices from the device manager.
  void refresh();

  juce::ComboBox& typeList() { return combo(type_); }
  juce::ComboBox& outputList() { return combo(output_); }
  juce::ComboBox& inputList() { return combo(input_); }
  juce::ComboBox& rateList() { return combo(rate_); }
  juce::ComboBox& bufferSizeList() { return combo(bufferSize_); }

  // "<size> samples (<ms> ms)" at `rate`.
  static juce::String bufferSizeText(int size, double rate);

  void resized() override;

 private:
  static juce::ComboBox& combo(SettingRow& row) { return static_cast<juce::ComboBox&>(row.control()); }
  void changeListenerCallback(juce::ChangeBroadcaster* source) override;
  void apply(const std::function<void(juce::AudioDeviceManager::AudioDeviceSetup&)>& change);
  void typeChosen();

  juce::AudioDeviceManager& deviceManager_;
  SettingRow type_, output_, input_, rate_, bufferSize_;
  std::vector<double> rates_;
  std::vector<int> bufferSizes_;
};

}  // namespace morvanta
