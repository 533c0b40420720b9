#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvanta {

class AudioDeviceHolder;
class AudioSettingsHost;
class WindowContent;

// The program's only top-level window: a document window titled with the
// application's name, with minimise and close buttons, showing the editor
// inside a WindowContent. It puts itself where it was last time (the settings'
// "windowX"/"windowY", clamped onto a display) or centres itself, and stores
// its position again when it is destroyed. The close button asks the
// application to quit, as any other quit request. Ctrl+, opens the settings
// panel on the content.
class MainWindow : public juce::DocumentWindow {
 public:
  // `resizable`: whether the editor can be resized (the window follows it).
  explicit MainWindow(std::unique_ptr<juce::Component> editor, bool resizable = false);
  // The application's window: it owns the audio device holder, shows the
  // processor's editor and gives the holder to the settings panel. On
  // destruction playback stops and the editor goes before the holder.
  explicit MainWindow(std::unique_ptr<AudioDeviceHolder> holder);
  ~MainWindow() override;

  AudioDeviceHolder* holder() const { return holder_.get(); }

  WindowContent& content() const;

  // The audio side that the settings panel shows and changes (the audio
  // device holder); null while there is none.
  void setAudioSettingsHost(AudioSettingsHost* host) { audioSettingsHost_ = host; }
  AudioSettingsHost* audioSettingsHost() const { return audioSettingsHost_; }

  // Opens the settings panel, unless a dialog is open already.
  void openSettings();

  bool keyPressed(const juce::KeyPress& key) override;
  void closeButtonPressed() override;

 private:
  std::unique_ptr<AudioDeviceHolder> holder_;
  AudioSettingsHost* audioSettingsHost_ = nullptr;
};

}  // namespace morvanta
