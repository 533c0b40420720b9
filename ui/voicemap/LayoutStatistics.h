#pragma once

#include <span>

#include "processor/MapTransform.h"
#include "ui/voicemap/MapEntry.h"

namespace morvanta {

// Normalises the entries' four-dimensional points into `transform`: the mean
// (stored negated), one common scale that brings the mean squared value to
// about 1, and the covariance of the normalised points. With fewer than two
// entries the covariance becomes the identity and the axes and scale start
// again from e1, e2 and 1. Answers the number of entries; the layout can run
// only when it is at least 2.
int computeLayoutStatistics(std::span<const MapEntry> entries, MapTransform& transform);

}  // namespace morvanta
