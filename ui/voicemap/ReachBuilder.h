#pragma once

#include <juce_graphics/juce_graphics.h>

#include <span>
#include <vector>

#include "ui/voicemap/MapScene.h"

namespace morvanta {

// One piece of the outline seen from a point Q: over the angles a1..a2 the
// outline runs straight from radius r1 to radius r2 (map units). Angles are
// measured from the direction (0, -1) towards (1, 0), in -pi..pi: the angle of
// a direction (dx, dy) is atan2(dx, -dy), and the point at angle a and radius
// r is Q + r (sin a, -cos a).
struct ReachSector {
  float a1 = 0, a2 = 0, r1 = 0, r2 = 0;
};

// The outline visible from q: in every direction the nearest of the scene's
// segments, and where no segment lies, the horizon (pieces at radius
// `horizon`, each at most a quarter of pi wide; none when it is 0). The
// sectors come in the order of their angles and adjoin where segments meet
// or gaps are closed, so the polygon through their ends is star-shaped
// around q. A scene without segments gives no sectors.
std::vector<ReachSector> buildReach(juce::Point<float> q, std::span<const MapScene::Segment> segments, float horizon);

}  // namespace morvanta
