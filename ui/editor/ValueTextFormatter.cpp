/*
 * Prints through a 256-byte buffer, which cuts longer text at 255 characters; the unit is added
 * afterwards, uncut.
 */
#include "ui/editor/ValueTextFormatter.h"

#include <cstdio>

namespace morvanta {

juce::String ValueTextFormatter::operator()(double value) const {
  char buffer[256];
  std::snprintf(buffer, sizeof(buffer), format_.toRawUTF8(), value);
  juce::String text(buffer);
  if (unit_.isNotEmpty()) text << " " << unit_;
  return text;
}

}  // namespace morvanta
