/*
 * Draws a plain placeholder page; since paint() fills the whole area, the component can declare
 * itself opaque and JUCE skips what lies behind it.
 */
#include "app/LoadingComponent.h"

namespace morvanta {

LoadingComponent::LoadingComponent() {
  setOpaque(true);
  setSize(defaultWidth, defaultHeight);
}

void LoadingComponent::paint(juce::Graphics& g) {
  g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
  g.setColour(findColour(juce::Label::textColourId));
  g.setFont(juce::Font(24.0f));
  g.drawText(TRANS("Loading..."), getLocalBounds(), juce::Justification::centred, false);
}

}  // namespace morvanta
