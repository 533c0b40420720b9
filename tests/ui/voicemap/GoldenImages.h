#pragma once

// The three golden scenes of the map image, and comparing a rendered image
// with a committed PNG (in GoldenImages.cpp, the only test unit that sees
// the image library).

#include <juce_graphics/juce_graphics.h>

#include <string>

#include "support/VoiceMapScenes.h"

namespace morvanta::test {

struct GoldenScene {
  const char* name;
  PlacedMap map;
  juce::Point<float> probe;
  float radius;
  bool discHidden;
};

// "one-voice", "five-voices-and-set", "probe-at-edge".
std::vector<GoldenScene> goldenScenes();

struct ImageDifference {
  bool loaded = false;  // the PNG exists and has the image's size and 4 channels
  int maximum = 0;      // largest difference of one channel of one pixel
  double mean = 0.0;    // over all channels of all pixels
};

// Compares the image (un-premultiplied, like the PNG) with the PNG file.
ImageDifference compareWithPng(const juce::Image& image, const std::string& path);

}  // namespace morvanta::test
