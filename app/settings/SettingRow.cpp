/*
 * Puts a label and an owned control side by side in a row of fixed height, and stacks such rows at
 * the full width of their parent.
 */
#include "app/settings/SettingRow.h"

#include "ui/editor/AppColours.h"

namespace morvanta {

SettingRow::SettingRow(std::unique_ptr<juce::Component> control) : control_(std::move(control)) {
  label_.setFont(juce::Font(16.0f));
  label_.setColour(juce::Label::textColourId, findColour(AppColourIds::overlayMessageText));
  label_.setJustificationType(juce::Justification::centredLeft);
  label_.setBorderSize({});
  label_.setMinimumHorizontalScale(0.7f);
  addAndMakeVisible(label_);
  addAndMakeVisible(*control_);
  setSize(320, rowHeight);
}

void SettingRow::resized() {
  auto area = getLocalBounds();
  // removeFromLeft also shrinks `area`, so the control gets the rest: of 320 pixels the label
  // takes 144 and the control 176.
  label_.setBounds(area.removeFromLeft(area.getWidth() * 9 / 20));
  control_->setBounds(area);
}

void stackRows(juce::Component& parent, const std::vector<juce::Component*>& rows, int gap) {
  int y = 0;
  for (auto* row : rows) {
    row->setBounds(0, y, parent.getWidth(), SettingRow::rowHeight);
    y += SettingRow::rowHeight + gap;
  }
}

}  // namespace morvanta
