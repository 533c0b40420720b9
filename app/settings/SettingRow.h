#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvanta {

// One row of the settings panel: a label on the left, a control on the right.
class SettingRow : public juce::Component {
 public:
  static constexpr int rowHeight = 24;

  explicit SettingRow(std::unique_ptr<juce::Component> control);

  void setLabelText(const juce::String& text) { label_.setText(text, juce::dontSendNotification); }
  juce::String labelText() const { return label_.getText(); }
  juce::Component& control() { return *control_; }

  void resized() override;

 private:
  juce::Label label_;
  std::unique_ptr<juce::Component> control_;
};

// Lays out rows of `rowHeight` one below the other, `gap` apart.
void stackRows(juce::Component& parent, const std::vector<juce::Component*>& rows, int gap);

}  // namespace morvanta
