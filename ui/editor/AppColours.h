#pragma once

// The program's dark palette: the colour scheme behind JUCE's own colour ids,
// the values that replace some of them, and the ids of the program's own
// panels (looked up with findColour like JUCE's).

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace morvanta {

namespace AppColourIds {
inline constexpr int brightLabelText = 0x0FF44001;
inline constexpr int dimLabelText = 0x0FF44002;
inline constexpr int overlayTint = 0x0FF18001;
inline constexpr int overlayShade = 0x0FF18002;
inline constexpr int overlayTitleText = 0x0FF18003;  // also the overlay's button texts
inline constexpr int overlayMessageText = 0x0FF18004;
inline constexpr int overlayInfoStrip = 0x0FF18005;  // icon kinds 1 and 9
inline constexpr int overlayInfoIcon = 0x0FF18006;
inline constexpr int overlayWarningStrip = 0x0FF18007;  // icon kind 2
inline constexpr int overlayWarningIcon = 0x0FF18008;
inline constexpr int overlaySectionText = 0x0FF18009;
inline constexpr int overlayActionStrip = 0x0FF1800A;  // icon kinds 4 to 8
inline constexpr int overlayActionIcon = 0x0FF1800B;
inline constexpr int overlayFieldBackground = 0x0FF18010;
}  // namespace AppColourIds

// The rule under a section header of an overlay.
inline constexpr juce::uint32 overlaySectionRuleArgb = 0xFF7C7C7C;

// The nine scheme colours in JUCE's order.
juce::LookAndFeel_V4::ColourScheme appColourScheme();

// The program's two colours beyond the scheme.
inline constexpr juce::uint32 appAccentArgb = 0x8042A2C8;
inline constexpr juce::uint32 appSecondAccentArgb = 0xFF7DB235;

// The (id, ARGB) pairs entered after the scheme: fixed values for JUCE's ids,
// then the program's own ids.
const std::vector<std::pair<int, juce::uint32>>& appColourTable();

}  // namespace morvanta
