/*
 * Turns an icon kind into a parsed outline, the box it is fitted into and two colour ids. makeIcon
 * builds one entry from the path table; overlayIcon builds all ten on its first call, keeps them
 * and from then on only hands out references. The path table, the range checks and the array share
 * the same ten indices, so a new kind has to extend them together.
 */
#include "ui/editor/OverlayIcons.h"

#include <array>

#include "ui/editor/AppColours.h"

namespace morvanta {
namespace {

// Our own outlines, in SVG path notation, drawn on a grid of about 15 by 22
// units (holes are cut with the even-odd rule).
const char* const iconPaths[10] = {
    "",
    // 1: information
    "M7.5 0 A2.4 2.4 0 1 1 7.49 0 Z M4 7 H10 V19 H12.5 V22 H2.5 V19 H5 V10 H4 Z",
    // 2: warning
    "M4.5 0 H10.5 L9.3 13.5 H5.7 Z M7.5 15.6 A2.2 2.2 0 1 1 7.49 15.6 Z",
    // 3: no icon
    "",
    // 4: question
    "M7.5 0 C11.8 0 15 2.7 15 6.5 C15 9.4 13.1 10.8 11.3 12 C10.1 12.8 9.6 13.5 9.6 15.2 H5.6 "
    "C5.6 12.6 6.6 11.3 8.4 10.1 C10 9.1 11 8.2 11 6.6 C11 4.9 9.6 3.8 7.5 3.8 C5.4 3.8 4 5.2 4 7.3 H0 "
    "C0 3.1 3.2 0 7.5 0 Z M7.6 17.6 A2.2 2.2 0 1 1 7.59 17.6 Z",
    // 5: pencil (a name)
    "M11.2 0 L15 3.8 L4.8 19.6 L0 22 L0.6 16.6 Z M10.4 3 L3.2 15.2 L2.4 19 L5.8 17.4 L12.4 5.4 Z",
    // 6: key (a keyboard shortcut)
    "M7.5 0 A5.2 5.2 0 1 1 7.49 0 Z M7.5 3 A2.2 2.2 0 1 0 7.51 3 Z M5.8 9.8 H9.2 V22 H5.8 Z "
    "M9.2 14.5 H12.5 V16.8 H9.2 Z M9.2 18.6 H13.5 V20.9 H9.2 Z",
    // 7: note (a MIDI shortcut)
    "M6 0 H15 V4.2 H9.6 V17.6 C9.6 20.2 7.5 22 4.8 22 C2.1 22 0 20.4 0 18.3 C0 16.2 2.1 14.6 4.8 14.6 "
    "C5.2 14.6 5.6 14.7 6 14.8 Z",
    // 8: tick
    "M0 8.2 L3 5.2 L6 8.2 L12 1.2 L15 4.2 L6 14.2 Z",
    // 9: download
    "M5.5 0 H9.5 V6.5 H13.5 L7.5 12.2 L1.5 6.5 H5.5 Z M0 13 H15 V15 H0 Z",
};

OverlayIcon makeIcon(int kind) {
  OverlayIcon icon;
  if (kind < 1 || kind > 9) return icon;
  icon.outline = juce::Drawable::parseSVGPath(iconPaths[kind]);
  // Even-odd filling ignores the direction in which the outlines run, so an inner outline cuts a
  // hole either way round.
  icon.outline.setUsingNonZeroWinding(false);
  switch (kind) {
    case 2:
      icon.box = {15.0f, 20.0f};
      icon.stripColourId = AppColourIds::overlayWarningStrip;
      icon.iconColourId = AppColourIds::overlayWarningIcon;
      break;
    case 1:
    case 9:
      icon.box = kind == 1 ? juce::Rectangle<float>(15.0f, 22.0f) : juce::Rectangle<float>(15.0f, 15.0f);
      icon.stripColourId = AppColourIds::overlayInfoStrip;
      icon.iconColourId = AppColourIds::overlayInfoIcon;
      break;
    // Without this case kind 3 would reach the default and get a box and strip colour for an empty
    // outline.
    case 3:
      break;
    default:
      icon.box = kind == 8 ? juce::Rectangle<float>(15.0f, 15.0f) : juce::Rectangle<float>(15.0f, 22.0f);
      icon.stripColourId = AppColourIds::overlayActionStrip;
      icon.iconColourId = AppColourIds::overlayActionIcon;
      break;
  }
  return icon;
}

}  // namespace

const OverlayIcon& overlayIcon(int kind) {
  // Built during the first call; the language makes a concurrent first call wait until the array
  // is complete.
  static const auto icons = [] {
    std::array<OverlayIcon, 10> all;
    for (int i = 0; i < 10; ++i) all[static_cast<std::size_t>(i)] = makeIcon(i);
    return all;
  }();
  // Static, so the reference returned for an unknown kind stays valid after the call.
  static const OverlayIcon none;
  return kind >= 0 && kind < 10 ? icons[static_cast<std::size_t>(kind)] : none;
}

}  // namespace morvanta
