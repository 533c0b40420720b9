/*
 * Eases the probe towards a stored target, with the step count deciding whether the probe follows
 * the target or the target follows the probe.
 */
#include "processor/services/ProbeGlide.h"

#include <cmath>

#include "processor/VoiceMapStateNode.h"

namespace morvanta {

ProbeGlide::ProbeGlide(const VoiceMapStateNode& state) { settleAt(state); }

void ProbeGlide::jumpTo(double x, double y) {
  // A NaN let in here would pass through the blend in tick into the probe position.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  targetX_ = x;
  targetY_ = y;
  step_ = 0;
}

void ProbeGlide::settleAt(const VoiceMapStateNode& state) {
  const auto probe = state.probePosition();
  targetX_ = probe.x;
  targetY_ = probe.y;
  step_ = glideTicks;
}

void ProbeGlide::tick(VoiceMapStateNode& state) {
  const auto current = state.probePosition();
  if (step_ < glideTicks) {
    // With the probe at 0 and a target of 10 this gives 3, then 5.1, then 6.57; after 30 ticks
    // about 0.002 % of the distance is left.
    state.setProbePosition(0.3 * targetX_ + 0.7 * current.x, 0.3 * targetY_ + 0.7 * current.y, state.probeRadius);
  } else {
    targetX_ = current.x;
    targetY_ = current.y;
  }
  // Saturates: the count only tells whether a glide runs.
  if (step_ < glideTicks) ++step_;
}

}  // namespace morvanta
