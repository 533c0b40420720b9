/*
 * Keeps one number snapped and within its range while presses, drags and outside calls change it.
 * A pointer position becomes a value through the track between the subclass's insets, then passes
 * through snapAndClamp. pressAt opens a drag by storing the start value and grab offset, dragTo
 * acts only while it is open, and release closes it.
 */
#include "ui/editor/ValueKnob.h"

#include <algorithm>
#include <cmath>

namespace morvanta {

ValueKnob::ValueKnob(double minimum, double maximum, double interval, double initialValue)
    : interval_(interval), minimum_(minimum), maximum_(std::max(minimum, maximum)) {
  value_ = snapAndClamp(initialValue);
}

int ValueKnob::trackLength() const { return std::max(0, getWidth() - leftInset() - rightInset()); }

double ValueKnob::positionOfValue(double value) const {
  const double span = maximum_ - minimum_;
  // A range of no width puts every value at the track's start instead of dividing by zero.
  const double fraction = span > 0.0 ? (value - minimum_) / span : 0.0;
  return leftInset() + fraction * trackLength();
}

double ValueKnob::valueAtPosition(double x) const {
  const int length = trackLength();
  if (length <= 0) return minimum_;
  return minimum_ + (maximum_ - minimum_) * (x - leftInset()) / length;
}

double ValueKnob::snapAndClamp(double value) const {
  if (std::isnan(value)) value = minimum_;
  // Steps count from 0, not from the minimum, and the clamp comes last, so a range end may lie off
  // the grid: with interval 5 and range 2 to 11, 1 becomes 2 and 12 becomes 10.
  if (interval_ > 0.0) value = std::round(value / interval_) * interval_;
  return std::clamp(value, minimum_, maximum_);
}

double ValueKnob::valueFromMouse(float x, bool fine) const {
  double value = valueAtPosition(x);
  // From a start value of 2, a pointer at 12 gives 12 - 8 = 4.
  if (fine) value += (dragStartValue_ - value) * 0.8;
  return snapAndClamp(value);
}

void ValueKnob::setValue(double value) {
  interactionHook(false);
  const double stored = snapAndClamp(value);
  if (stored == value_ && pendingText_.isEmpty()) return;
  pendingText_.clear();
  value_ = stored;
  repaint();
}

void ValueKnob::pressAt(juce::Point<float> position, bool fine) {
  if (!isEnabled()) return;  // also false when a parent is disabled
  interactionHook(true);
  pendingText_.clear();
  const bool withinHeight = position.y >= 0.0f && position.y < static_cast<float>(getHeight());
  const juce::Rectangle<float> thumb = thumbBounds();
  if (withinHeight && position.x >= thumb.getX() && position.x < thumb.getRight()) {
    dragStartValue_ = value_;
    dragging_ = true;
    // With the thumb's centre at 80 and a press at 77 the offset is 3, so a drag to 90 reads the
    // value at 93 and the thumb does not jump.
    grabOffset_ = static_cast<int>(std::lround(positionOfValue(value_)) - std::lround(position.x));
  } else if (withinHeight && position.x >= 0.0f && position.x < static_cast<float>(getWidth())) {
    // Stored before valueFromMouse, which measures a fine adjustment from it.
    dragStartValue_ = value_;
    value_ = valueFromMouse(position.x, fine);
    dragging_ = true;
    grabOffset_ = 0;
  }
  repaint();
}

void ValueKnob::dragTo(juce::Point<float> position, bool fine) {
  if (!dragging_) return;
  value_ = valueFromMouse(static_cast<float>(grabOffset_) + position.x, fine);
  if (onChange_) onChange_(value_, false);
  repaint();
}

void ValueKnob::release() {
  if (!dragging_) return;
  if (value_ != dragStartValue_ && onChange_) onChange_(value_, true);
  dragging_ = false;
  repaint();
}

void ValueKnob::mouseDown(const juce::MouseEvent& event) { pressAt(event.position, event.mods.isCtrlDown()); }
void ValueKnob::mouseDrag(const juce::MouseEvent& event) { dragTo(event.position, event.mods.isCtrlDown()); }
void ValueKnob::mouseUp(const juce::MouseEvent&) { release(); }

}  // namespace morvanta
