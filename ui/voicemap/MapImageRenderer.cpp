/*
 * Paints the map in stages on a small image: background, probe glow and marker squares come first
 * and are blurred widely into clouds, then the dots and the probe disc are drawn on top and
 * blurred only slightly, so they stay distinct. The reach mask is drawn at full size and applied
 * while the picture is scaled up. A stop request is looked at between stages, and the output is
 * assigned last, so an abandoned render leaves it untouched.
 */
#include "ui/voicemap/MapImageRenderer.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "ui/voicemap/MapImageUpscale.h"
#include "ui/voicemap/MapView.h"
#include "ui/voicemap/ReachMask.h"
#include "ui/voicemap/StackBlur.h"

namespace morvanta {
namespace mapimage {

juce::ColourGradient makeProbeGlow(juce::Point<float> centre, float radiusPixels, float radius) {
  const juce::Colour glow(glowColour);
  juce::ColourGradient gradient(glow.withAlpha(static_cast<juce::uint8>(0x80)), centre,
                                glow.withAlpha(static_cast<juce::uint8>(0x05)),
                                centre + juce::Point<float>(250.0f, 0.0f), true);
  const double start = 4.0 * static_cast<double>(radiusPixels);
  if (!(start > 0.0) || !std::isfinite(start)) return gradient;  // 1.25 * 0 would never reach 1000
  const double width = 1000.0 * static_cast<double>(radius) + 10.0;
  // Here a counts four units per pixel, so a / 1000 is the share of the 250 pixel radius. With
  // radiusPixels 20 the first stop is a = 80, at 0.08 or 20 pixels, on the probe's rim; there ring
  // is 0, level about 0.40 and the alpha 102.
  for (double a = start; a < 1000.0; a *= 1.25) {
    const double ring = (start - a) / width;
    const double near = (50.0 - a) / 50.0;
    const double level = std::clamp(0.15 * std::exp(-ring * ring) + 0.33 * std::exp(-near * near) + 0.02, 0.0, 1.0);
    gradient.addColour(a / 1000.0, glow.withAlpha(static_cast<juce::uint8>(std::lround(255.0 * level))));
  }
  return gradient;
}

// The branches meet at 128, which gives 255; a mask value of 0 gives 127.
int maskFactor(int maskValue) { return maskValue > 128 ? 255 : maskValue + 127; }

juce::PixelARGB maskPixel(juce::PixelARGB pixel, int maskValue) {
  // One product scales colours and alpha together, which keeps the pixel premultiplied. Alpha 255
  // under mask value 0 gives a = 32385: the alpha becomes 126 and a colour of 200 becomes 99.
  const juce::uint32 a = static_cast<juce::uint32>(pixel.getAlpha()) * static_cast<juce::uint32>(maskFactor(maskValue));
  const auto channel = [a](juce::uint8 c) { return static_cast<juce::uint8>((a * c + 0x7FFF) >> 16); };
  return juce::PixelARGB(static_cast<juce::uint8>(a >> 8), channel(pixel.getRed()), channel(pixel.getGreen()),
                         channel(pixel.getBlue()));
}

}  // namespace mapimage

namespace {

using Point = juce::Point<float>;

void drawQuarterImage(juce::Image& quarter, const MapScene& scene) {
  const juce::Point<int> size(quarter.getWidth(), quarter.getHeight());
  const Point probe = mapview::mapToPixel(size, scene.probe, scene.zoom);
  const float radiusPixels = scene.probeRadius * static_cast<float>(std::min(size.x, size.y)) * 0.5f * scene.zoom;
  juce::Graphics g(quarter);
  g.fillAll(juce::Colour(mapimage::backgroundColour));
  g.setGradientFill(mapimage::makeProbeGlow(probe, radiusPixels, scene.probeRadius));
  g.fillAll();
  // Both directions, five times over: each voice gets a dense core, and the
  // mixing of overlapping clouds does not depend on the list order.
  for (int pass = 0; pass < 5; ++pass)
    for (int direction = 0; direction < 2; ++direction)
      for (std::size_t k = 0; k < scene.markers.size(); ++k) {
        const auto& marker = scene.markers[direction == 0 ? k : scene.markers.size() - 1 - k];
        const Point at = mapview::mapToPixel(size, marker.position, scene.zoom);
        // Ten layers at alpha 0x33, about 0.2, leave 0.8^10 or 11% of the ground showing through a
        // lone square.
        g.setColour(marker.colour.withAlpha(static_cast<juce::uint8>(0x33)));
        g.fillRect(juce::Rectangle<float>(at.x - 8.0f, at.y - 8.0f, 16.0f, 16.0f));
      }
}

void drawDots(juce::Image& quarter, const MapScene& scene) {
  const juce::Point<int> size(quarter.getWidth(), quarter.getHeight());
  const juce::Colour dot(mapimage::dotColour);
  juce::Graphics g(quarter);
  g.setColour(dot.withAlpha(static_cast<juce::uint8>(0x1A)));
  for (const Point p : scene.points) {
    const Point at = mapview::mapToPixel(size, p, scene.zoom);
    g.fillEllipse(at.x - 2.0f, at.y - 2.0f, 4.0f, 4.0f);
  }
  if (scene.probeDiscHidden) return;
  const Point probe = mapview::mapToPixel(size, scene.probe, scene.zoom);
  // The same formula as for the glow, so the disc ends where the glow's first stop lies: radius
  // 0.5 on a 200 x 100 quarter at zoom 1 is 25 pixels.
  const float r = scene.probeRadius * static_cast<float>(std::min(size.x, size.y)) * 0.5f * scene.zoom;
  g.setColour(dot.withAlpha(static_cast<juce::uint8>(0x40)));
  g.fillEllipse(probe.x - r, probe.y - r, 2.0f * r, 2.0f * r);
}

}  // namespace

bool renderMapImage(const MapScene& scene, int width, int height, juce::Image& out,
                    const std::function<bool()>& shouldStop) {
  if (width < mapimage::minimumSize || height < mapimage::minimumSize || width > mapimage::maximumSize ||
      height > mapimage::maximumSize) {
    // A refused size counts as success, so the caller takes over the null image.
    out = juce::Image();
    return true;
  }
  const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };
  try {
    // The size check guarantees at least one pixel on both axes here; the division drops
    // remainders, so 1023 becomes 255.
    juce::Image quarter(juce::Image::ARGB, width / 4, height / 4, true, juce::SoftwareImageType());
    drawQuarterImage(quarter, scene);
    if (stopped()) return false;
    mapimage::stackBlur(quarter, 37);
    drawDots(quarter, scene);
    mapimage::stackBlur(quarter, 1);
    if (stopped()) return false;
    const std::vector<std::uint8_t> mask = drawReachMask(scene, width, height);
    if (stopped()) return false;
    out = upscaleWithMask(quarter, width, height, mask);
    return true;
  } catch (const std::exception&) {  // std::bad_alloc, or the image library's own
    return false;
  }
}

}  // namespace morvanta
