#pragma once

// How the map is shown: the view zoom at the probe and the transform from
// map units (y up) to the pixels of a w x h image (y down).

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace morvanta {

class MapItem;

namespace mapview {

// The probe is kept within these bounds.
inline constexpr float maxProbeX = 2.15f;
inline constexpr float maxProbeY = 1.4f;

// A probe position clamped into the map; (0, 0) for a non-finite one.
juce::Point<float> clampProbe(juce::Point<float> probe);

// The zoom K at a probe position: 1 wherever the probe is at least 0.7 inside
// the border rectangle, falling to 1/1.3 on the border and staying there
// outside it.
float zoomAt(juce::Point<float> probe);

// The pixel of a map point in an image of `size` at zoom k: scale
// min(w, h) / 2, centre in the middle, y down.
juce::Point<float> mapToPixel(juce::Point<int> size, juce::Point<float> point, float k);
juce::Point<float> pixelToMap(juce::Point<int> size, juce::Point<float> pixel, float k);

// An item's display positions as (x, y) pairs, in order.
std::vector<juce::Point<float>> itemPositions(const MapItem& item);

}  // namespace mapview
}  // namespace morvanta
