#pragma once

#include <vector>

#include "ui/voicemap/PointItem.h"

namespace morvanta {

// Replaces the positions of a trajectory's frames by evenly spaced points on a
// smooth curve through them: a curve with fixed end points (regularisation
// 0.03) is fitted over the parameters k/(n-1), sampled at equal arc-length
// fractions and, when the mean spacing c = length/n lies outside 0.06..0.1,
// scaled about its mean into that range (a curve of no length stays as it
// is).
void resampleTrajectory(std::vector<PointItem>& frames);

}  // namespace morvanta
