#pragma once

#include <juce_core/juce_core.h>

namespace morvanta {

// Turns a value into its display text: the value printed with a printf
// format holding one double conversion (the format is the program's own,
// never outside text), then a blank and the unit when there is one.
class ValueTextFormatter {
 public:
  ValueTextFormatter(juce::String unit, juce::String format) : unit_(std::move(unit)), format_(std::move(format)) {}

  juce::String operator()(double value) const;

 private:
  juce::String unit_;
  juce::String format_;
};

}  // namespace morvanta
