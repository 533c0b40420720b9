#pragma once

#include <memory>

#include "ui/editor/ValueKnob.h"
#include "ui/editor/ValueTextFormatter.h"

namespace morvanta {

// A small linear slider for a signed whole-number setting (the pitch shift):
// a track, a bar from the zero place to the value, a round thumb and the
// value as signed text ("+3", " 0", "-2") on the label side. The label side
// gets the wide margin: with labelSide set the track starts 55 pixels in and
// ends 15 before the right edge; otherwise the other way round.
class SignedValueSlider : public ValueKnob {
 public:
  // The colour of the bar (findColour; set on the slider by default).
  static constexpr int valueColourId = 0x0FF46001;
  static constexpr juce::uint32 trackArgb = 0xff515259;
  static constexpr juce::uint32 thumbArgb = 0xd0ffffff;
  static constexpr juce::uint32 markArgb = 0xffcccccc;
  static constexpr juce::uint32 textArgb = 0xa0ffffff;

  SignedValueSlider(bool labelSide, double minimum, double maximum, double interval, double initialValue);

  // The document's value changed: shows it without calling the change
  // callback, so the change is not written back (and announced) again.
  void setExternalValue(double value);
  double externalValue() const { return externalValue_; }

  // The shown text of a value: its whole part with a sign, " 0" for zero.
  static juce::String signedText(double value);

  // The thumb's centre for a value, on a whole pixel.
  int thumbCentre(double value) const;

  const ValueTextFormatter& formatter() const { return formatter_; }
  bool labelSide() const { return labelSide_; }

  void paint(juce::Graphics& g) override;

  int leftInset() const override;
  int rightInset() const override;

 protected:
  juce::Rectangle<float> thumbBounds() const override;

 private:
  ValueTextFormatter formatter_{{}, "%1.0f"};
  float thumbRadius_ = 7.0f;
  float lineWidth_ = 1.0f;
  int farMargin_ = 48;
  int nearMargin_ = 8;
  bool labelSide_;
  double externalValue_;
};

// Makes the slider over [minimum, max(minimum, maximum)] and stores it in
// `result`.
void makeSignedValueSlider(std::unique_ptr<SignedValueSlider>& result, bool labelSide, double minimum, double maximum,
                           double interval, double initialValue);

}  // namespace morvanta
