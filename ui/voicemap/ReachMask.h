#pragma once

#include <cstdint>
#include <vector>

#include "ui/voicemap/MapScene.h"

namespace morvanta {

// The opacity each of the 16 reach polygons is drawn with: a pixel under 12
// or more of them passes 128 (and keeps its full opacity), fewer give a
// gradient down to half.
inline constexpr float reachPolygonOpacity = 1.0f / 16.0f;
inline constexpr int reachDirections = 16;

// How the polygons are put into the mask; both give the same bytes.
enum class ReachMaskDrawing {
  countCoveringPolygons,  // count the polygons over each pixel, then look up the blend
  blendEachPolygon,       // blend polygon after polygon (the reference)
};

// The reach mask of a width x height image (row after row, one byte per
// pixel): for 16 points Q around the probe's circle (clamped onto the image),
// the outline seen from Q (buildReach) drawn as a filled polygon of value 255
// at reachPolygonOpacity, blended with truncation. Throws std::bad_alloc (or
// the image library's exception) when it cannot allocate.
std::vector<std::uint8_t> drawReachMask(const MapScene& scene, int width, int height,
                                        ReachMaskDrawing drawing = ReachMaskDrawing::countCoveringPolygons);

}  // namespace morvanta
