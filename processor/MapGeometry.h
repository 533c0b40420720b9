#pragma once

// Coordinates of the voice map.
//
// Map coordinates run over -2.15..2.15 in x and -1.4..1.4 in y (y upwards).
// The probe parameters hold 0.25 * coordinate + 0.5 as their normalised
// value. The map canvas is 860 by 560 units, centred at (430, 280), with 280
// units per map unit. Towards the edges the canvas draws the map scaled down
// by the edge scale s(x, y): 1 wherever the point is at least 0.7 inside the
// rectangle of half-width 1.9964285714285717 and half-height
// 1.4300000000000002, falling to 1/1.3 on that rectangle and staying there
// outside it.

#include <juce_graphics/juce_graphics.h>

namespace morvanta::mapgeometry {

inline constexpr double maxX = 2.15;
inline constexpr double maxY = 1.4;
inline constexpr int canvasWidth = 860;
inline constexpr int canvasHeight = 560;
inline constexpr double canvasUnitsPerMapUnit = 280.0;
inline constexpr double minProbeRadius = 0.04;
inline constexpr double maxProbeRadius = 0.15;
inline constexpr double defaultProbeRadius = 0.1;

// A position clamped into the map.
juce::Point<double> clampToMap(juce::Point<double> position);

// The probe parameters' normalised value of a map coordinate, and back.
float normalisedFromMap(double coordinate);
double mapFromNormalised(float normalised);

// The edge scale at a map point (see above).
double edgeScale(double x, double y);

// The probe radius kept within minProbeRadius..maxProbeRadius.
double clampProbeRadius(double radius);

}  // namespace morvanta::mapgeometry
