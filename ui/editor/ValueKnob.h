#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvanta {

// The editor's horizontal value control: a number in a range, snapped to an
// interval, set by pressing and dragging along the width. It draws nothing:
// a subclass paints it and gives the insets of the value track and the
// thumb's rectangle.
//
// A press on the thumb grabs it (the value follows the drag, keeping the
// grab offset); a press elsewhere on the component jumps the value to the
// press. The change callback hears every drag step (final = false) and the
// release when the value differs from where the press found it (final =
// true); a press alone reports nothing. With the control key held the value
// moves a fifth as fast. setValue never calls the callback.
//
// The mouse overrides pass on to pressAt, dragTo and release, which take
// component coordinates and the fine-adjustment flag.
class ValueKnob : public juce::Component {
 public:
  using ChangeCallback = std::function<void(double value, bool final)>;

  ValueKnob(double minimum, double maximum, double interval, double initialValue);

  void setChangeCallback(ChangeCallback callback) { onChange_ = std::move(callback); }

  // Stores the value snapped and clamped, silently. The current value with no
  // pending text changes nothing.
  void setValue(double value);
  double getValue() const { return value_; }
  double getMinimum() const { return minimum_; }
  double getMaximum() const { return maximum_; }
  double getInterval() const { return interval_; }
  bool isDragging() const { return dragging_; }

  // Text typed for the value and not yet applied; a press or a new value
  // clears it.
  void setPendingText(const juce::String& text) { pendingText_ = text; }
  const juce::String& pendingText() const { return pendingText_; }

  // The value's horizontal place, and the value of a place (the range's
  // minimum when the track has no length).
  double positionOfValue(double value) const;
  double valueAtPosition(double x) const;
  // The track's length: width minus both insets, never below 0.
  int trackLength() const;

  void pressAt(juce::Point<float> position, bool fine);
  void dragTo(juce::Point<float> position, bool fine);
  void release();

  void mouseDown(const juce::MouseEvent& event) override;
  void mouseDrag(const juce::MouseEvent& event) override;
  void mouseUp(const juce::MouseEvent& event) override;

 protected:
  virtual int leftInset() const = 0;
  virtual int rightInset() const = 0;
  // Called with true when a press starts, with false when a value is set.
  virtual void interactionHook(bool pressStarts) { juce::ignoreUnused(pressStarts); }
  virtual juce::Rectangle<float> thumbBounds() const = 0;

 private:
  double snapAndClamp(double value) const;
  double valueFromMouse(float x, bool fine) const;

  ChangeCallback onChange_;
  juce::String pendingText_;
  double value_ = 0.0;
  double interval_ = 0.0;
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  bool dragging_ = false;
  double dragStartValue_ = 0.0;
  int grabOffset_ = 0;
};

}  // namespace morvanta
