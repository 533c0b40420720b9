#pragma once

// The shortcut table of the settings panel: the column titles "ACTION",
// "KEYBOARD" and "MIDI" and one row per action, each with the action's title,
// its key cell and its MIDI cell. A cell shows its binding ("Not Assigned
// Yet" when there is none); clicking it opens the key or MIDI shortcut
// dialog, and the result is stored under "Shortcuts" at once.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace morvanta {

class ApplicationSettings;
class MidiLearnHook;

// The ids of the actions that have shortcuts, in the table's order.
const juce::StringArray& shortcutActionIds();
// An action's title in the interface language.
juce::String shortcutActionTitle(const juce::String& actionId);

class ShortcutSettingsRow : public juce::Component {
 public:
  static constexpr int width = 320;
  static constexpr int height = 24;

  // `dialogParent` is where the dialogs show; without a MIDI hook the MIDI
  // cell cannot be clicked.
  ShortcutSettingsRow(const juce::String& actionId, ApplicationSettings& settings, juce::Component& dialogParent,
                      MidiLearnHook* midiHook);

  const juce::String& actionId() const { return actionId_; }
  juce::TextButton& keyCell() { return keyCell_; }
  juce::TextButton& midiCell() { return midiCell_; }
  juce::String titleText() const { return title_.getText(); }

  // Reads both bindings again and translates the texts.
  void refresh();

  void resized() override;

 private:
  void editKey();
  void editMidi();

  const juce::String actionId_;
  ApplicationSettings& settings_;
  juce::Component& dialogParent_;
  MidiLearnHook* midiHook_;
  juce::Label title_;
  juce::TextButton keyCell_, midiCell_;
};

class ShortcutTable : public juce::Component {
 public:
  ShortcutTable(ApplicationSettings& settings, juce::Component& dialogParent, MidiLearnHook* midiHook);

  const std::vector<std::unique_ptr<ShortcutSettingsRow>>& rows() const { return rows_; }
  juce::StringArray columnTitles() const;

  void retranslate();
  void resized() override;

 private:
  juce::Label actionTitle_, keyTitle_, midiTitle_;
  std::vector<std::unique_ptr<ShortcutSettingsRow>> rows_;
};

}  // namespace morvanta
