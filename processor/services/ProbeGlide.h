#pragma once

namespace morvanta {

class VoiceMapStateNode;

// Moves the voice-map probe smoothly to a waypoint that was jumped to: for
// glideTicks ticks after a jump, each tick moves the probe 30 % of the
// remaining way; afterwards the target follows the probe, so nothing moves
// until the next jump. A new glide starts settled on the probe it finds
// (construction, and after a state was loaded, through settleAt), so a
// restored probe never drifts.
class ProbeGlide {
 public:
  static constexpr int glideTicks = 30;

  // Settled on the state's current probe.
  explicit ProbeGlide(const VoiceMapStateNode& state);

  // Starts a glide towards (x, y); a glide in progress restarts. Non-finite
  // targets are ignored.
  void jumpTo(double x, double y);
  // Ends any glide and settles on the state's current probe.
  void settleAt(const VoiceMapStateNode& state);
  // One tick: moves the probe of `state` (see above).
  void tick(VoiceMapStateNode& state);

  double targetX() const { return targetX_; }
  double targetY() const { return targetY_; }
  int step() const { return step_; }
  bool isGliding() const { return step_ < glideTicks; }

 private:
  double targetX_ = 0.0;
  double targetY_ = 0.0;
  int step_ = glideTicks;
};

}  // namespace morvanta
