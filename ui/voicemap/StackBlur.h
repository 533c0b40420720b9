#pragma once

#include <juce_graphics/juce_graphics.h>

namespace morvanta::mapimage {

// The map image's blur: the published StackBlur algorithm (running sums over
// a stack of 2r + 1 pixels, divided with its multiplier and shift tables),
// applied in place along every row and then every column, to each channel of
// an ARGB or single-channel image. The radius is limited to 254 and raised to
// 2 below 3. Images of another format and null images are left as they are.
// (The editor's overlay blur, ui/editor/StackBlur.h, keeps another contract:
// radii 0..64 per direction, every format, its own divisor.)
void stackBlur(juce::Image& image, int radius);

// The radius stackBlur uses for a requested one.
int stackBlurRadius(int radius);

}  // namespace morvanta::mapimage
