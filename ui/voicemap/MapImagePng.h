#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace morvanta {

// The bytes of an 8-bit RGBA PNG file of an ARGB image (colours
// un-premultiplied). False, leaving `png` empty, for a null image or when
// encoding fails.
bool encodeMapImagePng(const juce::Image& image, juce::MemoryBlock& png);

}  // namespace morvanta
