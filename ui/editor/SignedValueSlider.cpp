/*
 * Draws a ValueKnob as a line with a bar, a round thumb and a number beside it. The base class
 * keeps the value and handles the mouse; this class gives it the insets, which fix the track, and
 * the thumb rectangle, which decides whether a press grabs or jumps. Painting uses the same
 * rectangle, so the drawn thumb and the grab zone agree in their horizontal extent.
 */
#include "ui/editor/SignedValueSlider.h"

#include <cmath>

#include "ui/editor/AppColours.h"

namespace morvanta {

SignedValueSlider::SignedValueSlider(bool labelSide, double minimum, double maximum, double interval,
                                     double initialValue)
    : ValueKnob(minimum, maximum, interval, initialValue), labelSide_(labelSide), externalValue_(initialValue) {
  setInterceptsMouseClicks(true, false);
  setColour(valueColourId, juce::Colour(appSecondAccentArgb));
}

void makeSignedValueSlider(std::unique_ptr<SignedValueSlider>& result, bool labelSide, double minimum, double maximum,
                           double interval, double initialValue) {
  // A slider already held in `result` is destroyed only after the new one has been made.
  result = std::make_unique<SignedValueSlider>(labelSide, minimum, maximum, interval, initialValue);
}

void SignedValueSlider::setExternalValue(double value) {
  // Kept exactly as given, while setValue snaps and clamps: with an interval of 1, a value of 2.4
  // within the range is remembered as 2.4 and shown as 2.
  externalValue_ = value;
  if (value != getValue()) setValue(value);
}

juce::String SignedValueSlider::signedText(double value) {
  // Cutting off the fraction turns 3.9 into "+3" and -0.5 into " 0". NaN and infinity count as 0
  // because converting them to int is undefined.
  const double whole = std::isfinite(value) ? std::trunc(value) : 0.0;
  const juce::String text(juce::String::formatted("%d", static_cast<int>(whole)));
  if (text.startsWith("-")) return text;
  if (text.startsWith("0")) return " " + text;
  return "+" + text;
}

int SignedValueSlider::leftInset() const {
  // The radius keeps the thumb out of the margin at the range's end: 48 + 7 = 55 on the label
  // side, 8 + 7 = 15 on the other.
  return (labelSide_ ? farMargin_ : nearMargin_) + static_cast<int>(thumbRadius_);
}

int SignedValueSlider::rightInset() const {
  return (labelSide_ ? nearMargin_ : farMargin_) + static_cast<int>(thumbRadius_);
}

// Halves round away from the track's start.
int SignedValueSlider::thumbCentre(double value) const { return static_cast<int>(std::lround(positionOfValue(value))); }

juce::Rectangle<float> SignedValueSlider::thumbBounds() const {
  const float size = 2.0f * thumbRadius_;
  return {static_cast<float>(thumbCentre(getValue())) - thumbRadius_, getHeight() * 0.5f - thumbRadius_, size, size};
}

void SignedValueSlider::paint(juce::Graphics& g) {
  const int start = leftInset();
  const int length = trackLength();
  const int middle = getHeight() / 2;
  const int lineHeight = std::max(2, juce::roundToInt(2.0f * lineWidth_));
  const int lineTop = middle - lineHeight / 2;

  g.setColour(juce::Colour(trackArgb));
  g.fillRect(start, lineTop, length, lineHeight);

  // The bar grows from 0, or from the range end nearest to it.
  const double zero = std::clamp(0.0, getMinimum(), getMaximum());
  // For a range of 5 to 20 the clamp gives 5, the left end; for -20 to -5 it gives -5, the right
  // end.
  const int zeroX = thumbCentre(zero);
  const int valueX = thumbCentre(getValue());
  g.setColour(findColour(valueColourId, true));
  g.fillRect(std::min(zeroX, valueX), lineTop, std::abs(valueX - zeroX), lineHeight);
  if (getMinimum() < 0.0 && getMaximum() > 0.0) {
    g.setColour(juce::Colour(trackArgb).brighter(0.6f));
    g.fillRect(zeroX, middle - 4, 1, 8);
  }

  // A disabled slider shows no thumb, in step with pressAt, which ignores presses then.
  if (isEnabled()) {
    const juce::Rectangle<float> thumb = thumbBounds();
    g.setColour(juce::Colour(thumbArgb));
    g.fillEllipse(thumb);
    g.setColour(juce::Colour(markArgb));
    g.fillRect(thumb.getCentreX() - 0.5f, static_cast<float>(lineTop), 1.0f, static_cast<float>(lineHeight));
  }

  // The text sits in the wide margin on the label side.
  const int textWidth = farMargin_;
  const juce::Rectangle<int> textBox = labelSide_
                                           ? juce::Rectangle<int>(0, 0, textWidth, getHeight())
                                           : juce::Rectangle<int>(getWidth() - textWidth, 0, textWidth, getHeight());
  g.setColour(juce::Colour(textArgb));
  g.setFont(juce::Font(13.0f));
  g.drawText(signedText(getValue()), textBox, juce::Justification::centred, false);
}

}  // namespace morvanta
