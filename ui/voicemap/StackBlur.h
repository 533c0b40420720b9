#pragma once

#include <juce_graphics/juce_graphics.h>

namespace morvanta {

// The StackBlur algorithm (running sums over a stack of 2r + 1 pixels, with
// its multiplier and shift tables), applied in place along every row and
// then every column, to each channel of an ARGB or single-channel image. The
// radius is limited to 254 and raised to 2 below 3. Images of another format
// and null images are left as they are.
void stackBlur(juce::Image& image, int radius);

// The radius stackBlur uses for a requested one.
int stackBlurRadius(int radius);

}  // namespace morvanta
