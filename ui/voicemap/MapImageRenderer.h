#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

#include "ui/voicemap/MapScene.h"

namespace morvanta {

// The voice map's background picture: soft clouds in the voices' colours, a
// glow around the probe, dots at the map's points and the probe's disc, all
// drawn and blurred at a quarter of the size, then scaled up and faded to
// about half opacity where the probe cannot see (the reach mask).
namespace mapimage {

inline constexpr juce::uint32 backgroundColour = 0x98D0D0FF;
inline constexpr juce::uint32 glowColour = 0xFFFFF8E8;  // warm white; only its RGB is used
inline constexpr juce::uint32 dotColour = 0xFF2B2E4A;   // dark slate; only its RGB is used
inline constexpr int minimumSize = 4;                   // smaller images are null
inline constexpr int maximumSize = 8192;                // larger requests are refused

// The probe glow: a radial gradient at `centre` reaching 250 pixels, from
// alpha 0x80 to 0x05, with stops at a = 4 rpx, 4 rpx * 1.25, ... below 1000
// (none when 4 rpx >= 1000 or rpx is not positive).
juce::ColourGradient makeProbeGlow(juce::Point<float> centre, float radiusPixels, float radius);

// The opacity factor of a reach mask value: 255 above 128, else value + 127.
int maskFactor(int maskValue);

// A premultiplied pixel under mask value m: with a' = alpha * maskFactor(m),
// each colour c becomes (a' c + 0x7FFF) >> 16 and the alpha a' >> 8.
juce::PixelARGB maskPixel(juce::PixelARGB pixel, int maskValue);

}  // namespace mapimage

// Renders the scene into `out` at width x height pixels (a software ARGB
// image). Below 4 pixels on either axis, above 8192 or negative, `out` becomes
// a null image. Answers false, leaving `out` as it was, when `shouldStop`
// answered true between two stages or memory ran out.
bool renderMapImage(const MapScene& scene, int width, int height, juce::Image& out,
                    const std::function<bool()>& shouldStop = {});

}  // namespace morvanta
