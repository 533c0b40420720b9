#include "processor/JsonNumber.h"

#include <cmath>

namespace morvanta {
namespace {

constexpr double scale = 1.0e15;
constexpr int maxSteps = 40;  // so at most 40.5e-15 from the value

// Decimals of a number as the JSON writer prints it (fixed notation).
int decimalsOf(const juce::String& text) {
  const int point = text.indexOfChar('.');
  return point < 0 ? 0 : text.length() - point - 1;
}

}  // namespace

juce::var jsonNumber(double value) {
  const double magnitude = std::abs(value);
  if (!std::isfinite(value) || magnitude >= 1.0 || magnitude <= 1.0e-5) return value;
  // The double nearest to a multiple of 1e-15 prints as that multiple when
  // it lies close enough to it (the writer prints up to 20 decimals); else a
  // nearby multiple does. Neighbouring multiples sit at offsets from the
  // double grid that change by a fixed step per multiple, at least 0.007 of
  // the grid spacing in every range, so a few dozen tries always find one.
  const double multiple = std::round(value * scale);
  for (int step = 0; step <= maxSteps; ++step)
    for (const int sign : {1, -1}) {
      const double candidate = (multiple + sign * step) / scale;
      if (decimalsOf(juce::JSON::toString(candidate)) <= 15) return candidate;
    }
  return value;
}

}  // namespace morvanta
