/*
 * Compares stackBlur with a slow, direct calculation of the same weighted average, byte by byte.
 * Random images in three pixel formats cover the rounding and the edges, and flat images check
 * that brightness doesn't drift. Matches must be exact, so the reference repeats the blur's
 * integer arithmetic and not just its formula.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/editor/StackBlur.h"

namespace morvanta {
namespace {

// The weighted average with weights r + 1 - |k|, edges repeated, rounded
// like the blur (the product with the 16-bit reciprocal, shifted).
std::vector<int> referenceLine(const std::vector<int>& v, int r) {
  const int n = static_cast<int>(v.size());
  // The triangle's weights add up to (r + 1) squared: for r = 1 they are 1, 2, 1 with sum 4.
  const std::uint32_t divisor = static_cast<std::uint32_t>((r + 1) * (r + 1));
  // The rounded reciprocal can be slightly too large. For r = 24 it is 65848 / 625 = 105, and 105
  // * 625 = 65625 is just over 65536.
  const std::uint32_t multiplier = (65536u + divisor / 2) / divisor;
  std::vector<int> out(v.size());
  for (int i = 0; i < n; ++i) {
    std::uint32_t sum = 0;
    for (int k = -r; k <= r; ++k)
      sum += static_cast<std::uint32_t>(r + 1 - std::abs(k)) * v[std::clamp(i + k, 0, n - 1)];
    // Cuts the fraction off. A flat line of 255 with r = 24 gives about 255.3 and so stays 255.
    out[i] = static_cast<int>(std::min<std::uint32_t>(255, (sum * multiplier) >> 16));
  }
  return out;
}

// Fills every byte of every pixel, alpha included, since the blur is checked per byte and not per
// colour. The fixed seed repeats the same image on each run.
juce::Image randomImage(juce::Image::PixelFormat format, int w, int h, int seed) {
  juce::Image image(format, w, h, false, juce::SoftwareImageType());
  const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
  juce::Random random(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * data.pixelStride; ++x)
      data.getLinePointer(y)[x] = static_cast<juce::uint8>(random.nextInt(256));
  return image;
}

// The cases include radii larger than the image, a radius of 0, which must leave that direction
// untouched, and a single pixel.
TEST(StackBlurTest, MatchesATriangleKernelInBothDirections) {
  const struct {
    juce::Image::PixelFormat format;
    int w, h, rx, ry;
  } cases[] = {{juce::Image::ARGB, 37, 23, 24, 22},
               {juce::Image::RGB, 50, 9, 3, 8},
               {juce::Image::SingleChannel, 31, 40, 1, 24},
               {juce::Image::ARGB, 5, 60, 4, 0},
               {juce::Image::SingleChannel, 1, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " r " + std::to_string(c.rx) + "," +
                 std::to_string(c.ry));
    auto image = randomImage(c.format, c.w, c.h, c.w * 31 + c.rx);
    // The blur works in place, so the input is copied first for the reference.
    auto original = image.createCopy();
    stackBlur(image, c.rx, c.ry);

    const juce::Image::BitmapData before(original, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData after(image, juce::Image::BitmapData::readOnly);
    const int channels = before.pixelStride;
    // Rows first, then columns, per byte channel.
    std::vector<std::vector<int>> expected(static_cast<std::size_t>(c.h * channels));
    for (int ch = 0; ch < channels; ++ch) {
      std::vector<std::vector<int>> rows(static_cast<std::size_t>(c.h));
      for (int y = 0; y < c.h; ++y) {
        std::vector<int> line;
        for (int x = 0; x < c.w; ++x) line.push_back(before.getPixelPointer(x, y)[ch]);
        // Rows are rounded to whole values before the columns use them. Doing both directions in
        // one sum, or columns first, could differ by a step.
        rows[y] = c.rx > 0 ? referenceLine(line, c.rx) : line;
      }
      for (int x = 0; x < c.w; ++x) {
        std::vector<int> column;
        for (int y = 0; y < c.h; ++y) column.push_back(rows[y][x]);
        const auto blurred = c.ry > 0 ? referenceLine(column, c.ry) : column;
        for (int y = 0; y < c.h; ++y)
          ASSERT_EQ(after.getPixelPointer(x, y)[ch], blurred[y]) << x << "," << y << " ch " << ch;
      }
    }
  }
}

TEST(StackBlurTest, AFlatImageStaysFlat) {
  // The ends of the range and their neighbours are where a rounding error or an overflow would
  // show first.
  for (int value : {0, 1, 128, 254, 255}) {
    juce::Image image(juce::Image::SingleChannel, 60, 60, false, juce::SoftwareImageType());
    // A single-channel image stores only alpha, so the value is set as alpha too.
    image.clear(image.getBounds(),
                juce::Colour::greyLevel(static_cast<float>(value) / 255.0f).withAlpha(static_cast<juce::uint8>(value)));
    const auto before = image.getPixelAt(30, 30);
    stackBlur(image, 24, 24);
    // At the corner much of the kernel lies outside the image, so this depends on the edge pixels
    // being repeated.
    EXPECT_EQ(image.getPixelAt(0, 0), before) << value;
    EXPECT_EQ(image.getPixelAt(59, 17), before) << value;
  }
}

}  // namespace
}  // namespace morvanta
