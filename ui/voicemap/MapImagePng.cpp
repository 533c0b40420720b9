/*
 * Unpacks the image into the encoder's separate colour planes, encodes it into a memory stream and
 * appends the bytes to the caller's block once the stream has closed without error.
 */
#include "ui/voicemap/MapImagePng.h"

// Built with cimg_display=0 and cimg_use_png (the morvanta_cimg target).
#include <CImg.h>

#include <cstdio>
#include <cstdlib>

namespace morvanta {

bool encodeMapImagePng(const juce::Image& image, juce::MemoryBlock& png) {
  png.reset();
  if (!image.isValid()) return false;
  const juce::Image argb = image.convertedToFormat(juce::Image::ARGB);
  const auto width = static_cast<unsigned>(argb.getWidth()), height = static_cast<unsigned>(argb.getHeight());
  cimg_library::CImg<unsigned char> rgba(width, height, 1, 4);
  const juce::Image::BitmapData data(argb, juce::Image::BitmapData::readOnly);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      // Works on a copy of the pixel, since the converted image can share its data with the
      // caller's. Alpha 128 with stored red 64 becomes red 127.
      juce::PixelARGB p =
          *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(static_cast<int>(x), static_cast<int>(y)));
      p.unpremultiply();
      rgba(x, y, 0, 0) = p.getRed();
      rgba(x, y, 0, 1) = p.getGreen();
      rgba(x, y, 0, 2) = p.getBlue();
      rgba(x, y, 0, 3) = p.getAlpha();
    }
  // The image library writes to a stream: one that grows in memory.
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&bytes, &size);
  if (stream == nullptr) return false;
  bool written = true;
  try {
    cimg_library::cimg::exception_mode(0);  // report by the result, not on stderr
    rgba.save_png(stream);
  } catch (const cimg_library::CImgException&) {
    written = false;
  }
  // Pointer and size are final only after fclose, so it comes before the append; standing first in
  // the condition, it also runs after a failed encoding.
  written = std::fclose(stream) == 0 && written;
  if (written) png.append(bytes, size);
  std::free(bytes);
  return written && png.getSize() > 0;
}

}  // namespace morvanta
