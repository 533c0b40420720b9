#include "ui/editor/StackBlur.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

// One line of `count` pixels, `stride` bytes apart, each with `channels`
// byte channels. The weighted sum S(i) = sum over k of (r + 1 - |k|) v(i + k)
// moves along the line as S(i + 1) = S(i) + In(i) - Out(i), with In the sum
// of the r + 1 pixels after i and Out that of the r + 1 pixels up to i.
// The division by (r + 1)^2 is a multiplication and a shift by 16 (for radius
// 24: 105 / 65536 for 1 / 625), exact enough to keep 255 at 255.
void blurLine(std::uint8_t* line, int count, int stride, int channels, int radius, std::vector<std::uint8_t>& copy) {
  const std::uint32_t divisor = static_cast<std::uint32_t>((radius + 1) * (radius + 1));
  const std::uint32_t multiplier = (65536u + divisor / 2) / divisor;
  copy.resize(static_cast<std::size_t>(count));
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < count; ++i) copy[static_cast<std::size_t>(i)] = line[i * stride + c];
    auto at = [&](int i) -> std::uint32_t { return copy[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]; };
    std::uint32_t sum = 0, in = 0, out = 0;
    for (int k = -radius; k <= radius; ++k) sum += static_cast<std::uint32_t>(radius + 1 - std::abs(k)) * at(k);
    for (int k = 1; k <= radius + 1; ++k) in += at(k);
    for (int k = -radius; k <= 0; ++k) out += at(k);
    for (int i = 0; i < count; ++i) {
      line[i * stride + c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255u, (sum * multiplier) >> 16));
      sum += in;
      sum -= out;
      out += at(i + 1);
      out -= at(i - radius);
      in += at(i + radius + 2);
      in -= at(i + 1);
    }
  }
}

}  // namespace

void stackBlur(juce::Image& image, int radiusX, int radiusY) {
  ENGINE_CHECK(radiusX >= 0 && radiusX <= maxStackBlurRadius && radiusY >= 0 && radiusY <= maxStackBlurRadius,
               "stackBlur: radius out of range");
  if (!image.isValid()) return;
  const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
  const int channels = data.pixelStride;
  std::vector<std::uint8_t> copy;
  if (radiusX > 0)
    for (int y = 0; y < data.height; ++y)
      blurLine(data.getLinePointer(y), data.width, data.pixelStride, channels, radiusX, copy);
  if (radiusY > 0)
    for (int x = 0; x < data.width; ++x)
      blurLine(data.getPixelPointer(x, 0), data.height, data.lineStride, channels, radiusY, copy);
}

}  // namespace morvanta
