#pragma once

// The settings panel
// ------------------
// A modal overlay "Settings", 540 wide, with "About" and "Close" buttons in
// its header (Escape closes too). Its rows, each written to the settings
// store the moment it changes:
//   General    "Check for Updates on Startup" (checkUpdates), "Show Tooltips"
//              (tooltips), "Language" (interfaceLanguage; the panel
//              translates itself again in place)
//   Audio      the device rows of the audio settings host (device type,
//              output and input device, sample rate, buffer size; after each
//              change the device state goes to "audioSetup"), "When the input
//              is stereo" (stereoInputChannel), "MIDI Control Device"
//              (opened through the host, stored as midiDevice)
//   Shortcuts  the shortcut table (ShortcutSettingsRow.h)
// Closing the panel saves the settings file. Without an audio settings host
// the panel says "No audio device" in place of the device rows, and the MIDI
// shortcut cells cannot be used.
//
// A stored "stereoInputChannel" other than 0 and 1 shows the left channel and
// is kept until the user chooses; a stored "midiDevice" that names no device
// present selects nothing.

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

#include "runtime/ModelListener.h"
#include "ui/editor/ModalOverlay.h"

namespace morvanta {

class ApplicationSettings;
class AudioDevicePanel;
class AudioSettingsHost;
class SettingRow;
class ShortcutTable;

struct SettingsWindowOptions {
  // The MIDI inputs offered (read again whenever the list opens).
  std::function<juce::Array<juce::MidiDeviceInfo>()> listMidiInputs = [] {
    return juce::MidiInput::getAvailableDevices();
  };
};

class SettingsWindow : public ModalOverlay, private ModelListener {
 public:
  static constexpr int panelWidth = 540;

  // `dialogParent` is where the dialogs that the panel opens show (the
  // panel's own host).
  SettingsWindow(ApplicationSettings& settings, AudioSettingsHost* host, juce::Component& dialogParent,
                 SettingsWindowOptions options = {});
  ~SettingsWindow() override;

  // Shows the panel on `parent` (posted to the message thread); closing it
  // saves the settings.
  static juce::Component::SafePointer<SettingsWindow> show(juce::Component& parent, ApplicationSettings& settings,
                                                           AudioSettingsHost* host, SettingsWindowOptions options = {});

  int getPanelWidth() const override { return panelWidth; }

  // Sets every text again in the current interface language.
  void retranslate();
  // Reads the MIDI inputs again.
  void refreshMidiDevices();

  juce::ToggleButton& checkUpdatesToggle() { return *checkUpdates_; }
  juce::ToggleButton& tooltipsToggle() { return *tooltips_; }
  juce::ComboBox& languageList();
  juce::ComboBox& stereoChannelList();
  juce::ComboBox& midiDeviceList();
  SettingRow& languageRow() { return *languageRow_; }
  SettingRow& stereoChannelRow() { return *stereoRow_; }
  SettingRow& midiDeviceRow() { return *midiRow_; }
  AudioDevicePanel* audioDevicePanel() { return audioPanel_.get(); }
  ShortcutTable& shortcutTable() { return *shortcuts_; }
  juce::Button& aboutButton();
  juce::Button& closeButton();

  bool keyPressed(const juce::KeyPress& key, juce::Component* originator) override;
  using ModalOverlay::keyPressed;
  void resized() override;

 private:
  class HeaderButton;

  void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) override;
  void fillStereoChannels();
  void storeAudioSetup(const juce::String& error);
  void midiDeviceChosen();

  ApplicationSettings& settings_;
  AudioSettingsHost* host_;
  juce::Component& dialogParent_;
  const SettingsWindowOptions options_;
  std::unique_ptr<HeaderButton> about_, close_;
  std::shared_ptr<juce::ToggleButton> checkUpdates_, tooltips_;
  std::shared_ptr<SettingRow> languageRow_, noDeviceRow_, stereoRow_, midiRow_;
  std::shared_ptr<AudioDevicePanel> audioPanel_;
  std::shared_ptr<ShortcutTable> shortcuts_;
  std::size_t generalHeader_ = 0, audioHeader_ = 0, shortcutsHeader_ = 0;
  juce::Array<juce::MidiDeviceInfo> midiDevices_;
};

}  // namespace morvanta
