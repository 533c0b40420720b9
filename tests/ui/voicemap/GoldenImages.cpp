/*
 * Supplies named voice map scenes and measures how far a rendered image is from a stored PNG. A
 * comparison yields the largest and the mean channel difference, and counts only if its loaded
 * flag is set.
 */
#include "GoldenImages.h"

#include <CImg.h>

#include <cstdlib>

namespace morvanta::test {

std::vector<GoldenScene> goldenScenes() {
  std::vector<GoldenScene> scenes;
  PlacedMap one;
  one.voice(0.0f, 0.0f, 0xFFE8505B);
  scenes.push_back({"one-voice", std::move(one), {-0.7f, -0.35f}, 0.1f, false});
  scenes.push_back({"five-voices-and-set", fiveVoicesAndASet(40), {0.15f, -0.1f}, 0.12f, false});
  PlacedMap edge = fiveVoicesAndASet(25);
  edge.voice(1.8f, 1.1f, 0xFFD6C83F);
  scenes.push_back({"probe-at-edge", std::move(edge), {2.15f, 1.4f}, 0.08f, true});
  return scenes;
}

ImageDifference compareWithPng(const juce::Image& image, const std::string& path) {
  ImageDifference result;
  cimg_library::CImg<unsigned char> golden;
  try {
    // Keeps CImg from printing its own message; the exception is still thrown and caught below.
    cimg_library::cimg::exception_mode(0);
    golden.load_png(path.c_str());
  } catch (const cimg_library::CImgException&) {
    return result;
  }
  if (!image.isValid() || golden.width() != image.getWidth() || golden.height() != image.getHeight() ||
      golden.spectrum() != 4)
    return result;
  // Set only after the file was read and its size and four channels matched. Before that the
  // result is returned unloaded, so its differences mean nothing.
  result.loaded = true;
  const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
  long long total = 0;
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x) {
      // Reads the pixel as premultiplied ARGB, so the image must have that format. PNG stores
      // colours without premultiplied alpha, hence the conversion before comparing.
      juce::PixelARGB p = *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
      p.unpremultiply();
      const int mine[4] = {p.getRed(), p.getGreen(), p.getBlue(), p.getAlpha()};
      for (int c = 0; c < 4; ++c) {
        const int d =
            std::abs(mine[c] - golden(static_cast<unsigned>(x), static_cast<unsigned>(y), 0, static_cast<unsigned>(c)));
        result.maximum = std::max(result.maximum, d);
        total += d;
      }
    }
  // Averages over all channels: one difference of 8 in a 2 by 2 image gives 8 / 16 = 0.5.
  result.mean = static_cast<double>(total) / (4.0 * image.getWidth() * image.getHeight());
  return result;
}

}  // namespace morvanta::test
