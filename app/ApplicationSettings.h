#pragma once

// The settings store
// ------------------
// One process-wide juce::ValueTree of type "ApplicationSettings" with the
// sections "General", "Audio", "State" and "Shortcuts" (child trees made
// empty on first use), read from settings.xml when the store is made and
// written back by save() (at shutdown, and when the settings window asks).
//
// Keys and their defaults:
//   General   interfaceLanguage "en-us", tooltips 1, checkUpdates 1,
//             windowX / windowY -100 (not stored), updateUrl and
//             documentationUrl "" (the update service and the online
//             documentation; used only when they pass checkServiceUrl)
//   Audio     stereoInputChannel 0, audioSetup (DEVICESETUP XML text), midiDevice
//   State     savedState (base-64 processor state)
//   Shortcuts "key" + action id (KeyPress description), "midi" + action id
//             (base-64 message bytes)
// Booleans are stored as "1"/"0" and read from "1", "0", "true" or "false"
// (anything else gives the default); integers are plain decimal text in the
// range of int (anything else gives the default). Keys the store does not know
// and sections it does not use are kept and written back unchanged.
//
// A file that cannot be trusted never gets overwritten: a malformed file is
// renamed aside to "settings.xml.broken-<YYYYMMDD-HHMMSS>" (its bytes
// unchanged) before the defaults are used; when that is impossible, or the
// file is a folder or unreadable, or there is no settings folder at all, the
// store runs on the defaults and writes nothing during this run. Each of
// these cases prints one line to standard error. An empty file simply gives
// the defaults.
//
// The store applies the interface language at load and whenever
// "interfaceLanguage" changes, and then posts InterfaceLanguageChangedEvent
// for itself through the event bus. Only codes that listInterfaceLanguages
// returns are loaded; any other gives English.
//
// Everything here runs on the message thread, except getInstance and
// deleteInstance, which may be called from any thread. The store also owns
// the predefined voice library for the whole run.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

#include "app/AppFolders.h"
#include "runtime/ModelRoot.h"

namespace morvanta {

class VoiceMapStateNode;

class ApplicationSettings : public ModelRoot, private juce::ValueTree::Listener, private juce::DeletedAtShutdown {
 public:
  // A store on `settingsFile` (the empty file: no file, nothing saved) that
  // takes its languages from `translationsFolder`. The application uses the
  // single instance of getInstance; tests make their own.
  ApplicationSettings(const juce::File& settingsFile, const juce::File& translationsFolder);
  ~ApplicationSettings() override;

  // The single instance, made on first use from this process's folders; null
  // only for a call made while that instance is being made.
  static ApplicationSettings* getInstance();
  // The single instance if it exists; never makes one.
  static ApplicationSettings* getInstanceWithoutCreating() { return instance_.load(std::memory_order_acquire); }
  // Deletes the single instance (if any).
  static void deleteInstance();

  const juce::File& settingsFile() const { return settingsFile_; }
  // False when this run must not write the settings file (see above).
  bool canSave() const { return canSave_; }

  juce::ValueTree& tree() { return settings_; }
  juce::ValueTree getGeneralSection();
  juce::ValueTree getAudioSection();
  juce::ValueTree getStateSection();
  juce::ValueTree getShortcutsSection();

  // The stored language code when it is one of the listed languages, else "en-us".
  juce::String getInterfaceLanguage() const;
  void setInterfaceLanguage(const juce::String& code);
  const std::vector<InterfaceLanguage>& interfaceLanguages() const { return languages_; }

  bool getTooltipsEnabled();
  void setTooltipsEnabled(bool enabled);
  bool getCheckUpdates();
  void setCheckUpdates(bool check);
  int getStereoInputChannel();
  void setStereoInputChannel(int channel);
  juce::String getMidiDevice();
  void setMidiDevice(const juce::String& identifier);
  // Stores the audio device state (AudioDeviceManager::createStateXml) as
  // "audioSetup"; null removes it.
  void setAudioSetup(const juce::XmlElement* deviceSetup);
  // The addresses as written ("" when absent).
  juce::String getUpdateUrl();
  juce::String getDocumentationUrl();

  // "windowX" and "windowY" of "General"; -100 when missing or not a number.
  int getWindowX();
  int getWindowY();
  void setWindowPosition(int x, int y);

  // The key bound to an action; the invalid key press when there is none or
  // the stored text does not describe a key.
  juce::KeyPress getKeyShortcut(const juce::String& actionId);
  void setKeyShortcut(const juce::String& actionId, const juce::KeyPress& key);
  // The MIDI message bound to an action; the default message (F0 F7, not
  // assigned) when there is none or the stored text is not a valid binding.
  juce::MidiMessage getMidiShortcut(const juce::String& actionId);
  void setMidiShortcut(const juce::String& actionId, const juce::MidiMessage& message);

  // Writes the settings file atomically. Fails (and writes nothing) when this
  // run must not write it or the write fails; failures go to standard error.
  juce::Result save();

  VoiceMapStateNode& predefinedVoices() { return *predefinedVoices_; }

 private:
  void load();
  void keepMalformedFileAside(const juce::String& reason);
  void refuseToSave(const juce::String& message);
  void applyInterfaceLanguage();
  bool isListedLanguage(const juce::String& code) const;
  juce::ValueTree section(const juce::Identifier& name);

  void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

  const juce::File settingsFile_;
  const juce::File translationsFolder_;
  const std::vector<InterfaceLanguage> languages_;
  bool canSave_ = true;
  juce::ValueTree settings_{"ApplicationSettings"};
  std::unique_ptr<VoiceMapStateNode> predefinedVoices_;

  static std::atomic<ApplicationSettings*> instance_;
};

}  // namespace morvanta
