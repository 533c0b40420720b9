#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvanta {

// The icons of the modal overlay's strip, by icon kind (1 to 9).
struct OverlayIcon {
  juce::Path outline;          // empty: no icon (kinds 0 and 3, and unknown kinds)
  juce::Rectangle<float> box;  // the size the outline is fitted into, keeping its proportions
  int stripColourId = 0;       // 0: no strip colour
  int iconColourId = 0;
};

// The icon of `kind`; the outlines are parsed once.
const OverlayIcon& overlayIcon(int kind);

}  // namespace morvanta
