/*
 * Makes a label of fixed style that starts without text and, separately, the one- or two-line
 * string about a shortcut.
 */
#include "ui/editor/ShortcutStatusLabel.h"

namespace morvanta {

std::shared_ptr<juce::Label> makeShortcutStatusLabel() {
  auto label = std::make_shared<juce::Label>();
  label->setSize(120, 48);
  label->setFont(juce::Font(16.0f));
  label->setColour(juce::Label::backgroundColourId, juce::Colour(0x20000000));
  label->setBorderSize(juce::BorderSize<int>(4, 10, 4, 10));
  label->setJustificationType(juce::Justification::centredLeft);
  label->setInterceptsMouseClicks(false, false);
  return label;
}

juce::String shortcutStatusText(const juce::String& assigned, const juce::String& prompt, const juce::String& change) {
  if (assigned.isEmpty()) return prompt;
  // The placeholder is filled in after translation, so a translation may put the shortcut anywhere
  // in its sentence.
  return TRANS("Currently assigned to: _").replace("_", assigned) + "\n" + change;
}

}  // namespace morvanta
