#include "app/settings/ShortcutSettingsRow.h"

#include "app/ApplicationSettings.h"
#include "processor/MidiBinding.h"
#include "ui/editor/AppColours.h"
#include "ui/editor/KeyShortcutDialog.h"
#include "ui/editor/MidiShortcutDialog.h"

namespace morvanta {
namespace {

constexpr int rowGap = 4;

void styleLabel(juce::Label& label, int colourId, float height) {
  label.setFont(juce::Font(height));
  label.setColour(juce::Label::textColourId, label.findColour(colourId));
  label.setJustificationType(juce::Justification::centredLeft);
  label.setBorderSize({});
  label.setMinimumHorizontalScale(0.7f);
}

// Splits a row's width: action 44 %, key 26 %, MIDI the rest.
std::array<juce::Rectangle<int>, 3> columns(juce::Rectangle<int> area) {
  auto action = area.removeFromLeft(area.getWidth() * 44 / 100);
  auto key = area.removeFromLeft(area.getWidth() * 26 / 56).reduced(2, 0);
  return {action, key, area.reduced(2, 0)};
}

}  // namespace

const juce::StringArray& shortcutActionIds() {
  static const juce::StringArray ids{"WaypointNext", "WaypointPrev", "WaypointRestart", "PitchUpOneOctave",
                                     "PitchDownOneOctave"};
  return ids;
}

juce::String shortcutActionTitle(const juce::String& id) {
  if (id == "WaypointNext") return TRANS("Go to the Next Waypoint");
  if (id == "WaypointPrev") return TRANS("Go to the Previous Waypoint");
  if (id == "WaypointRestart") return TRANS("Restart from the First Waypoint");
  if (id == "PitchUpOneOctave") return TRANS("Shift Pitch Up by an Octave");
  if (id == "PitchDownOneOctave") return TRANS("Shift Pitch Down by an Octave");
  return id;
}

ShortcutSettingsRow::ShortcutSettingsRow(const juce::String& actionId, ApplicationSettings& settings,
                                         juce::Component& dialogParent, MidiLearnHook* midiHook)
    : actionId_(actionId), settings_(settings), dialogParent_(dialogParent), midiHook_(midiHook) {
  styleLabel(title_, AppColourIds::overlayMessageText, 15.0f);
  addAndMakeVisible(title_);
  for (auto* cell : {&keyCell_, &midiCell_}) {
    cell->setWantsKeyboardFocus(false);
    addAndMakeVisible(*cell);
  }
  keyCell_.onClick = [this] { editKey(); };
  midiCell_.onClick = [this] { editMidi(); };
  midiCell_.setEnabled(midiHook_ != nullptr);
  setSize(width, height);
  refresh();
}

void ShortcutSettingsRow::refresh() {
  title_.setText(shortcutActionTitle(actionId_), juce::dontSendNotification);
  const auto key = settings_.getKeyShortcut(actionId_);
  keyCell_.setButtonText(key.isValid() ? key.getTextDescription() : TRANS("Not Assigned Yet"));
  const auto midi = describeMidiEvent(settings_.getMidiShortcut(actionId_));
  midiCell_.setButtonText(midi.isNotEmpty() ? midi : TRANS("Not Assigned Yet"));
}

void ShortcutSettingsRow::editKey() {
  juce::Component::SafePointer<ShortcutSettingsRow> self(this);
  KeyShortcutDialog::show(dialogParent_, TRANS("Assign a key shortcut for the action."),
                          settings_.getKeyShortcut(actionId_), [self](const juce::KeyPress& key) {
                            if (self == nullptr) return;
                            self->settings_.setKeyShortcut(self->actionId_, key);
                            self->refresh();
                          });
}

void ShortcutSettingsRow::editMidi() {
  if (midiHook_ == nullptr) return;
  juce::Component::SafePointer<ShortcutSettingsRow> self(this);
  MidiShortcutDialog::show(dialogParent_, *midiHook_, TRANS("Assign a MIDI event for the action."),
                           settings_.getMidiShortcut(actionId_), [self](const juce::MidiMessage& message) {
                             if (self == nullptr) return;
                             self->settings_.setMidiShortcut(self->actionId_, message);
                             self->refresh();
                           });
}

void ShortcutSettingsRow::resized() {
  const auto [action, key, midi] = columns(getLocalBounds());
  title_.setBounds(action);
  keyCell_.setBounds(key);
  midiCell_.setBounds(midi);
}

ShortcutTable::ShortcutTable(ApplicationSettings& settings, juce::Component& dialogParent, MidiLearnHook* midiHook) {
  for (auto* title : {&actionTitle_, &keyTitle_, &midiTitle_}) {
    styleLabel(*title, AppColourIds::overlaySectionText, 13.0f);
    addAndMakeVisible(*title);
  }
  for (const auto& id : shortcutActionIds()) {
    rows_.push_back(std::make_unique<ShortcutSettingsRow>(id, settings, dialogParent, midiHook));
    addAndMakeVisible(*rows_.back());
  }
  const int count = static_cast<int>(rows_.size()) + 1;
  setSize(ShortcutSettingsRow::width, count * ShortcutSettingsRow::height + (count - 1) * rowGap);
  retranslate();
}

juce::StringArray ShortcutTable::columnTitles() const {
  return {actionTitle_.getText(), keyTitle_.getText(), midiTitle_.getText()};
}

void ShortcutTable::retranslate() {
  actionTitle_.setText(TRANS("ACTION"), juce::dontSendNotification);
  keyTitle_.setText(TRANS("KEYBOARD"), juce::dontSendNotification);
  midiTitle_.setText(TRANS("MIDI"), juce::dontSendNotification);
  for (auto& row : rows_) row->refresh();
}

void ShortcutTable::resized() {
  const auto [action, key, midi] = columns(getLocalBounds().withHeight(ShortcutSettingsRow::height));
  actionTitle_.setBounds(action);
  keyTitle_.setBounds(key);
  midiTitle_.setBounds(midi);
  int y = ShortcutSettingsRow::height + rowGap;
  for (auto& row : rows_) {
    row->setBounds(0, y, getWidth(), ShortcutSettingsRow::height);
    y += ShortcutSettingsRow::height + rowGap;
  }
}

}  // namespace morvanta
