/*
 * Blurs an image in place with a triangular window, whose cost per pixel does not depend on the
 * radius. stackBlur() checks the format, settles the radius and opens the pixels, then picks the
 * four-lane SSE2 path for ARGB or the scalar one for a single channel. Both run a line routine
 * over the rows and then over the columns of that result, differing only in the step between
 * pixels. The line routines share the compile-time divisor tables and a ring of 2r + 1 cells that
 * holds the original pixels.
 */
#include "ui/voicemap/StackBlur.h"

#include <emmintrin.h>  // SSE2: part of every x86-64 processor

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace morvanta::mapimage {
namespace {

constexpr int maxRadius = 254;

// The algorithm's tables: for radius r the stack sum is divided by (r + 1)^2
// as a multiply and shift, shift = floor(log2((r + 1)^2)) + 9 and multiplier
// = ceil(2^shift / (r + 1)^2).
struct BlurTables {
  // Rounded up, so that an even area keeps its value in spite of the truncating shift. For r = 2
  // and value 255 the sum is 9 * 255 = 2295, and 2295 * 456 >> 12 is 255 again.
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
// 255^2 = 65025 has a floored log2 of 15, so the shift is 24, and 2^24 / 65025 = 258.01 rounds up
// to 259.
static_assert(tables.multiplier[254] == 259 && tables.shift[254] == 24);

// The 16-byte alignment is what lets blurFourChannels() use the vector's storage as __m128i cells.
struct alignas(16) Lanes {
  std::uint32_t value[4];
};

// Blurs `count` pixels of `channels` bytes each, `step` bytes apart, in place.
template <int channels>
void blurLine(std::uint8_t* line, int count, int step, int r, std::uint8_t* stack) {
  // The weights rise from 1 to r + 1 at the centre and fall back to 1, as in 1 2 3 2 1 for r = 2,
  // adding up to (r + 1)^2. sum is the weighted total, sumOut the plain total of the cells up to
  // and including the centre, and sumIn that of the cells after it.
  const int div = 2 * r + 1;
  const int last = count - 1;
  const std::uint64_t multiplier = tables.multiplier[static_cast<std::size_t>(r)];
  const int shift = tables.shift[static_cast<std::size_t>(r)];
  std::uint32_t sum[channels] = {}, sumIn[channels] = {}, sumOut[channels] = {};

  const std::uint8_t* src = line;
  // The first pixel fills the centre and the r cells before it, which repeats the edge to the left
  // of the line. The line needs at least one pixel, as this is read whatever count is.
  for (int i = 0; i <= r; ++i) {
    std::uint8_t* cell = stack + i * channels;
    for (int c = 0; c < channels; ++c) {
      cell[c] = src[c];
      sum[c] += src[c] * static_cast<std::uint32_t>(i + 1);
      sumOut[c] += src[c];
    }
  }
  for (int i = 1; i <= r; ++i) {
    // Past the end src stays on the last pixel, so a line shorter than the radius repeats its
    // right edge.
    if (i <= last) src += step;
    std::uint8_t* cell = stack + (i + r) * channels;
    for (int c = 0; c < channels; ++c) {
      cell[c] = src[c];
      sum[c] += src[c] * static_cast<std::uint32_t>(r + 1 - i);
      sumIn[c] += src[c];
    }
  }

  // sp is the ring cell of the centre and xp the position of the newest pixel read.
  int sp = r;
  int xp = std::min(r, last);
  src = line + xp * step;
  std::uint8_t* dst = line;
  for (int x = 0; x < count; ++x) {
    for (int c = 0; c < channels; ++c) dst[c] = static_cast<std::uint8_t>((sum[c] * multiplier) >> shift);
    dst += step;
    // Moving on by one pixel lowers the weight of the cells in sumOut by one and raises that of
    // the cells in sumIn by one, so two plain totals update the weighted one.
    for (int c = 0; c < channels; ++c) sum[c] -= sumOut[c];

    // The oldest cell, r places behind the centre in the ring: for r = 2 and sp = 2 it is 2 + 5 -
    // 2 = 5, wrapped to 0. It leaves sumOut before the incoming pixel overwrites it.
    int start = sp + div - r;
    if (start >= div) start -= div;
    std::uint8_t* cell = stack + start * channels;
    for (int c = 0; c < channels; ++c) sumOut[c] -= cell[c];
    // Reading runs ahead of writing, and the last pixel is overwritten only in the final round, so
    // the outputs are computed from original values although the line is changed in place.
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

// The same for four channels at once, one 32-bit lane each (SSE2). The
// products fit 32 bits: sum <= 255 (r + 1)^2 and multiplier <= 2^shift /
// (r + 1)^2 + 1 with shift <= 24.
void blurLineFour(std::uint8_t* line, int count, int step, int r, __m128i* stack) {
  const int div = 2 * r + 1;
  const int last = count - 1;
  const __m128i multiplier = _mm_set1_epi32(static_cast<int>(tables.multiplier[static_cast<std::size_t>(r)]));
  const __m128i shift = _mm_cvtsi32_si128(tables.shift[static_cast<std::size_t>(r)]);
  const __m128i zero = _mm_setzero_si128();
  const auto load = [zero](const std::uint8_t* p) {
    std::int32_t word;
    std::memcpy(&word, p, 4);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  };
  __m128i sum = zero, sumIn = zero, sumOut = zero;

  const std::uint8_t* src = line;
  const __m128i first = load(src);
  for (int i = 0; i <= r; ++i) {
    stack[i] = first;
    // A 16-bit multiply is enough: the largest product is 255 * 255 = 65025, and the upper half of
    // each lane is zero.
    sum = _mm_add_epi32(sum, _mm_mullo_epi16(first, _mm_set1_epi32(i + 1)));  // lanes < 2^16
    sumOut = _mm_add_epi32(sumOut, first);
  }
  for (int i = 1; i <= r; ++i) {
    if (i <= last) src += step;
    const __m128i pixel = load(src);
    stack[i + r] = pixel;
    sum = _mm_add_epi32(sum, _mm_mullo_epi16(pixel, _mm_set1_epi32(r + 1 - i)));
    sumIn = _mm_add_epi32(sumIn, pixel);
  }

  int sp = r;
  int xp = std::min(r, last);
  src = line + xp * step;
  std::uint8_t* dst = line;
  for (int x = 0; x < count; ++x) {
    // _mm_mul_epu32 multiplies only lanes 0 and 2, so lanes 1 and 3 are moved down, multiplied
    // apart and moved back. The quotients are at most 255, so the two halves do not overlap and
    // the packing below cuts nothing off.
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(sum, multiplier), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(sum, 32), multiplier), shift);
    const __m128i out = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(out, zero), zero));
    std::memcpy(dst, &packed, 4);
    dst += step;
    sum = _mm_sub_epi32(sum, sumOut);

    int start = sp + div - r;
    if (start >= div) start -= div;
    sumOut = _mm_sub_epi32(sumOut, stack[start]);
    if (xp < last) {
      src += step;
      ++xp;
    }
    const __m128i pixel = load(src);
    stack[start] = pixel;
    sumIn = _mm_add_epi32(sumIn, pixel);
    sum = _mm_add_epi32(sum, sumIn);
    if (++sp >= div) sp = 0;
    sumOut = _mm_add_epi32(sumOut, stack[sp]);
    sumIn = _mm_sub_epi32(sumIn, stack[sp]);
  }
}

void blurFourChannels(juce::Image::BitmapData& data, int r) {
  // One stack serves all lines, because each line fills the 2r + 1 cells anew before using them.
  std::vector<Lanes> stack(static_cast<std::size_t>(2 * r + 1));
  auto* cells = reinterpret_cast<__m128i*>(stack.data());
  for (int y = 0; y < data.height; ++y) blurLineFour(data.getLinePointer(y), data.width, data.pixelStride, r, cells);
  for (int x = 0; x < data.width; ++x) blurLineFour(data.getPixelPointer(x, 0), data.height, data.lineStride, r, cells);
}

template <int channels>
void blurImage(juce::Image::BitmapData& data, int r) {
  std::vector<std::uint8_t> stack(static_cast<std::size_t>((2 * r + 1) * channels));
  for (int y = 0; y < data.height; ++y)
    blurLine<channels>(data.getLinePointer(y), data.width, data.pixelStride, r, stack.data());
  for (int x = 0; x < data.width; ++x)
    blurLine<channels>(data.getPixelPointer(x, 0), data.height, data.lineStride, r, stack.data());
}

}  // namespace

// 300 gives 254, the last table entry, while 0 and negative requests give 2, so a blur cannot be
// switched off by its radius.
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
    blurFourChannels(data, r);
  else
    blurImage<1>(data, r);
}

}  // namespace morvanta::mapimage
