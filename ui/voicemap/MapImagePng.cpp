#include "ui/voicemap/MapImagePng.h"

// Built with cimg_display=0 and cimg_use_png (the morvanta_cimg target).
#include <CImg.h>

#include <cstdio>

namespace morvanta {

bool saveMapImagePng(const juce::Image& image, const std::string& path) {
  if (!image.isValid()) return false;
  const juce::Image argb = image.convertedToFormat(juce::Image::ARGB);
  const int width = argb.getWidth(), height = argb.getHeight();
  cimg_library::CImg<unsigned char> rgba(static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 4);
  const juce::Image::BitmapData data(argb, juce::Image::BitmapData::readOnly);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      juce::PixelARGB p = *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
      p.unpremultiply();
      rgba(static_cast<unsigned>(x), static_cast<unsigned>(y), 0, 0) = p.getRed();
      rgba(static_cast<unsigned>(x), static_cast<unsigned>(y), 0, 1) = p.getGreen();
      rgba(static_cast<unsigned>(x), static_cast<unsigned>(y), 0, 2) = p.getBlue();
      rgba(static_cast<unsigned>(x), static_cast<unsigned>(y), 0, 3) = p.getAlpha();
    }
  // Written next to the target and renamed over it, so that a failed write
  // leaves an earlier file whole.
  const std::string temporary = path + ".part";
  try {
    cimg_library::cimg::exception_mode(0);  // report by the result, not on stderr
    rgba.save_png(temporary.c_str());
  } catch (const cimg_library::CImgException&) {
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace morvanta
