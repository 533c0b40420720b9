#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace morvanta {

// Writes an ARGB image as an 8-bit RGBA PNG file (colours un-premultiplied).
// The file is replaced whole or not at all. Answers false for a null image or
// when the file cannot be written.
bool saveMapImagePng(const juce::Image& image, const std::string& path);

}  // namespace morvanta
