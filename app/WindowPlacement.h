#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace morvanta {

// The stored coordinate that means "no position stored".
inline constexpr int windowPositionNotStored = -100;

// Where a window of `size` goes. With a stored position (neither coordinate
// windowPositionNotStored) it keeps that position, clamped into the user area
// of the display that holds most of it, or, when it lies on no display (one
// that is gone), the display nearest to it: x between the area's left and
// max(left, right - width), y likewise. Without one it is centred on
// `primaryArea`. With no display at all the stored position stays as it is.
// Pure: the display user areas are passed in.
juce::Point<int> placeWindow(int storedX, int storedY, juce::Rectangle<int> size,
                             const std::vector<juce::Rectangle<int>>& displayAreas, juce::Rectangle<int> primaryArea);

}  // namespace morvanta
