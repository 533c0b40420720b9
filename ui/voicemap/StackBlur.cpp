#include "ui/voicemap/StackBlur.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace morvanta {
namespace {

constexpr int maxRadius = 254;

// The algorithm's tables: for radius r the stack sum is divided by (r + 1)^2
// as a multiply and shift, shift = floor(log2((r + 1)^2)) + 9 and multiplier
// = ceil(2^shift / (r + 1)^2).
struct BlurTables {
  std::array<std::uint32_t, maxRadius + 1> multiplier{};
  std::array<std::uint8_t, maxRadius + 1> shift{};
};

constexpr BlurTables makeTables() {
  BlurTables tables;
  for (int r = 0; r <= maxRadius; ++r) {
    const std::uint64_t divisor = static_cast<std::uint64_t>(r + 1) * static_cast<std::uint64_t>(r + 1);
    int log = 0;
    while ((std::uint64_t{2} << log) <= divisor) ++log;
    const int shift = log + 9;
    const std::uint64_t power = std::uint64_t{1} << shift;
    tables.multiplier[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>((power + divisor - 1) / divisor);
    tables.shift[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(shift);
  }
  return tables;
}

constexpr BlurTables tables = makeTables();
static_assert(tables.multiplier[1] == 512 && tables.shift[1] == 11);
static_assert(tables.multiplier[2] == 456 && tables.shift[2] == 12);
static_assert(tables.multiplier[254] == 259 && tables.shift[254] == 24);

// Blurs `count` pixels of `channels` bytes each, `step` bytes apart, in place.
template <int channels>
void blurLine(std::uint8_t* line, int count, int step, int r, std::uint8_t* stack) {
  const int div = 2 * r + 1;
  const int last = count - 1;
  const std::uint64_t multiplier = tables.multiplier[static_cast<std::size_t>(r)];
  const int shift = tables.shift[static_cast<std::size_t>(r)];
  std::uint32_t sum[channels] = {}, sumIn[channels] = {}, sumOut[channels] = {};

  const std::uint8_t* src = line;
  for (int i = 0; i <= r; ++i) {
    std::uint8_t* cell = stack + i * channels;
    for (int c = 0; c < channels; ++c) {
      cell[c] = src[c];
      sum[c] += src[c] * static_cast<std::uint32_t>(i + 1);
      sumOut[c] += src[c];
    }
  }
  for (int i = 1; i <= r; ++i) {
    if (i <= last) src += step;
    std::uint8_t* cell = stack + (i + r) * channels;
    for (int c = 0; c < channels; ++c) {
      cell[c] = src[c];
      sum[c] += src[c] * static_cast<std::uint32_t>(r + 1 - i);
      sumIn[c] += src[c];
    }
  }

  int sp = r;
  int xp = std::min(r, last);
  src = line + xp * step;
  std::uint8_t* dst = line;
  for (int x = 0; x < count; ++x) {
    for (int c = 0; c < channels; ++c) dst[c] = static_cast<std::uint8_t>((sum[c] * multiplier) >> shift);
    dst += step;
    for (int c = 0; c < channels; ++c) sum[c] -= sumOut[c];

    int start = sp + div - r;
    if (start >= div) start -= div;
    std::uint8_t* cell = stack + start * channels;
    for (int c = 0; c < channels; ++c) sumOut[c] -= cell[c];
    if (xp < last) {
      src += step;
      ++xp;
    }
    for (int c = 0; c < channels; ++c) {
      cell[c] = src[c];
      sumIn[c] += src[c];
      sum[c] += sumIn[c];
    }
    if (++sp >= div) sp = 0;
    cell = stack + sp * channels;
    for (int c = 0; c < channels; ++c) {
      sumOut[c] += cell[c];
      sumIn[c] -= cell[c];
    }
  }
}

template <int channels>
void blurImage(juce::Image::BitmapData& data, int r) {
  std::vector<std::uint8_t> stack(static_cast<std::size_t>((2 * r + 1) * channels));
  for (int y = 0; y < data.height; ++y) blurLine<channels>(data.getLinePointer(y), data.width, data.pixelStride, r, stack.data());
  for (int x = 0; x < data.width; ++x) blurLine<channels>(data.getPixelPointer(x, 0), data.height, data.lineStride, r, stack.data());
}

}  // namespace

int stackBlurRadius(int radius) {
  const int limited = std::min(radius, maxRadius);
  return limited < 3 ? 2 : limited;
}

void stackBlur(juce::Image& image, int radius) {
  if (!image.isValid()) return;
  const auto format = image.getFormat();
  if (format != juce::Image::ARGB && format != juce::Image::SingleChannel) return;
  const int r = stackBlurRadius(radius);
  juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
  if (format == juce::Image::ARGB)
    blurImage<4>(data, r);
  else
    blurImage<1>(data, r);
}

}  // namespace morvanta
