#include "processor/WaypointNode.h"

namespace morvanta {

juce::KeyPress getWaypointKey(const WaypointNode& waypoint) {
  if (waypoint.keyBinding.getKeyCode() != 0) return waypoint.keyBinding;
  const int n = waypoint.number;
  // 0 and negative numbers are no waypoint numbers; '0' belongs to waypoint 10.
  if (n >= 1 && n <= 9) return juce::KeyPress('0' + n, juce::ModifierKeys(), static_cast<juce::juce_wchar>('0' + n));
  if (n == 10) return juce::KeyPress('0', juce::ModifierKeys(), '0');
  return juce::KeyPress();
}

}  // namespace morvanta
