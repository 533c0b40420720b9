#pragma once

#include <juce_graphics/juce_graphics.h>

namespace morvanta {

// Blurs the image in place with a stack blur: each pixel becomes the average
// of its neighbours within the radius, weighted 1, 2, ..., r + 1, ..., 2, 1
// (a triangle), first along the rows with `radiusX`, then along the columns
// with `radiusY`; pixels beyond the edge repeat the edge pixel. Works on
// ARGB, RGB and single-channel images, every byte channel alike (so ARGB,
// which JUCE keeps premultiplied, stays consistent). A radius of 0 leaves that
// direction unchanged.
inline constexpr int maxStackBlurRadius = 64;

// Radii from 0 to maxStackBlurRadius.
void stackBlur(juce::Image& image, int radiusX, int radiusY);

}  // namespace morvanta
