/*
 * Blends the small picture up to the output size and fades it by the mask, one output row at a
 * time. Two tap tables give the source positions and weights for columns and rows. For an output
 * row, two source rows are first blended into one buffer; pairs of output pixels are then picked
 * from that buffer, blended sideways and faded. Vector loops do the bulk and scalar loops the
 * remainder, and both must round alike, or the last columns would differ from their neighbours.
 */
#include "ui/voicemap/MapImageUpscale.h"

#include <emmintrin.h>  // SSE2: part of every x86-64 processor

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/voicemap/MapImageRenderer.h"

namespace morvanta {
namespace {

// Where each output pixel of one axis samples the source.
struct Taps {
  std::vector<int> first, second;
  std::vector<std::uint16_t> weight;  // 0..256, of the second
};

Taps tapsFor(int source, int target) {
  Taps taps;
  const auto n = static_cast<std::size_t>(target);
  taps.first.resize(n);
  taps.second.resize(n);
  taps.weight.resize(n);
  const double step = static_cast<double>(source) / target;
  for (std::size_t i = 0; i < n; ++i) {
    // Clamping repeats the edge pixels. From 2 to 8 pixels, output 3 lies at 3.5 * 0.25 - 0.5 =
    // 0.375, so it takes columns 0 and 1 with weight 96; output 7 is clamped to 1 and gets weight
    // 0.
    const double at = std::clamp((static_cast<double>(i) + 0.5) * step - 0.5, 0.0, static_cast<double>(source - 1));
    const int lower = static_cast<int>(at);
    taps.first[i] = lower;
    taps.second[i] = std::min(lower + 1, source - 1);
    // Rounding can reach 256, which a byte could not hold.
    taps.weight[i] = static_cast<std::uint16_t>(std::lround((at - lower) * 256.0));
  }
  return taps;
}

// Eight 16-bit lanes, aligned for a vector load.
struct alignas(16) Lanes {
  std::int16_t value[8];
};

// (p0 (256 - f) + p1 f + 128) >> 8 for the eight 16-bit lanes.
inline __m128i blend(__m128i p0, __m128i p1, __m128i f) {
  const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(256), f);
  // With byte values in the lanes the sum is at most 255 * 256 + 128 = 65408, so it fits an
  // unsigned lane. 10 and 20 with f = 96 give 3648 >> 8 = 14.
  const __m128i sum =
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(p0, inverse), _mm_mullo_epi16(p1, f)), _mm_set1_epi16(128));
  // The shift must be logical: an arithmetic one would take sums above 32767 as negative.
  return _mm_srli_epi16(sum, 8);
}

std::uint32_t blendScalar(std::uint32_t p0, std::uint32_t p1, std::uint32_t f) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = (((p0 >> shift) & 0xFF) * (256 - f) + ((p1 >> shift) & 0xFF) * f + 128) >> 8;
    out |= c << shift;
  }
  return out;
}

// Two premultiplied pixels (eight 16-bit lanes, BGRA each) under their mask
// factors: alpha' = alpha f, colours (alpha' c + 0x7FFF) >> 16, alpha
// alpha' >> 8.
inline __m128i fade(__m128i pixels, __m128i factors) {
  // 0xFF selects lane 3 of both halves, spreading each pixel's alpha over its four lanes.
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xFF), 0xFF);
  const __m128i scaled = _mm_mullo_epi16(alpha, factors);  // at most 255 * 255
  const __m128i high = _mm_mulhi_epu16(scaled, pixels);
  const __m128i low = _mm_mullo_epi16(scaled, pixels);
  // + 0x7FFF carries into the high half when the low half is above 0x8000.
  const __m128i carry =
      _mm_cmpgt_epi16(_mm_xor_si128(low, _mm_set1_epi16(static_cast<short>(0x8000))), _mm_setzero_si128());
  // The compare is signed, so flipping the top bit first makes it an unsigned test against 0x8000.
  // It yields -1 where a carry occurs, and subtracting that adds one: 0x8001 + 0x7FFF = 0x10000
  // carries, 0x8000 does not.
  const __m128i colours = _mm_sub_epi16(high, carry);
  // The arguments run from the highest lane down, so this marks lanes 7 and 3, the two alphas.
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  return _mm_or_si128(_mm_andnot_si128(alphaLanes, colours), _mm_and_si128(alphaLanes, _mm_srli_epi16(scaled, 8)));
}

}  // namespace

juce::Image upscaleWithMask(const juce::Image& quarter, int width, int height, const std::vector<std::uint8_t>& mask) {
  // Left uncleared, since the loops below write every pixel.
  juce::Image image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
  const int sourceWidth = quarter.getWidth();
  const Taps columns = tapsFor(sourceWidth, width), rows = tapsFor(quarter.getHeight(), height);
  std::array<std::uint16_t, 256> factor{};
  for (int m = 0; m < 256; ++m)
    factor[static_cast<std::size_t>(m)] = static_cast<std::uint16_t>(mapimage::maskFactor(m));

  const juce::Image::BitmapData source(quarter, juce::Image::BitmapData::readOnly);
  const juce::Image::BitmapData target(image, juce::Image::BitmapData::writeOnly);
  std::vector<std::uint32_t> column(static_cast<std::size_t>(sourceWidth) + 4);  // one row, blended down the column
  const __m128i zero = _mm_setzero_si128();
  // The weights of each pair of output columns, four lanes per pixel.
  std::vector<Lanes> pairWeights(static_cast<std::size_t>(width / 2));
  for (std::size_t p = 0; p < pairWeights.size(); ++p)
    for (std::size_t lane = 0; lane < 8; ++lane)
      pairWeights[p].value[lane] = static_cast<std::int16_t>(columns.weight[2 * p + lane / 4]);

  for (int y = 0; y < height; ++y) {
    const auto ky = static_cast<std::size_t>(y);
    const auto* top = reinterpret_cast<const std::uint32_t*>(source.getLinePointer(rows.first[ky]));
    const auto* bottom = reinterpret_cast<const std::uint32_t*>(source.getLinePointer(rows.second[ky]));
    const std::uint16_t wy = rows.weight[ky];
    int i = 0;
    const __m128i fy = _mm_set1_epi16(static_cast<short>(wy));
    for (; i + 4 <= sourceWidth; i += 4) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
      const __m128i low = blend(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero), fy);
      const __m128i high = blend(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero), fy);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(column.data() + i), _mm_packus_epi16(low, high));
    }
    for (; i < sourceWidth; ++i) column[static_cast<std::size_t>(i)] = blendScalar(top[i], bottom[i], wy);

    auto* out = reinterpret_cast<std::uint32_t*>(target.getLinePointer(y));
    const std::uint8_t* m = mask.data() + ky * static_cast<std::size_t>(width);
    int x = 0;
    for (; x + 2 <= width; x += 2) {
      const auto k = static_cast<std::size_t>(x);
      const __m128i p0 = _mm_unpacklo_epi8(
          _mm_set_epi32(0, 0, static_cast<int>(column[static_cast<std::size_t>(columns.first[k + 1])]),
                        static_cast<int>(column[static_cast<std::size_t>(columns.first[k])])),
          zero);
      const __m128i p1 = _mm_unpacklo_epi8(
          _mm_set_epi32(0, 0, static_cast<int>(column[static_cast<std::size_t>(columns.second[k + 1])]),
                        static_cast<int>(column[static_cast<std::size_t>(columns.second[k])])),
          zero);
      // The aligned load relies on the alignas of Lanes.
      const __m128i pixels = blend(p0, p1, _mm_load_si128(reinterpret_cast<const __m128i*>(pairWeights[k / 2].value)));
      // Puts both factors in one word; the two unpacks below spread them to f0 four times, then f1
      // four times, matching the lanes of pixels.
      const __m128i f = _mm_cvtsi32_si128(static_cast<int>(factor[m[k]] | (std::uint32_t{factor[m[k + 1]]} << 16)));
      const __m128i twice = _mm_unpacklo_epi16(f, f);  // f0 f0 f1 f1
      const __m128i faded = fade(pixels, _mm_unpacklo_epi32(twice, twice));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(faded, zero));
    }
    // Runs once when the width is odd: 7 columns make three pairs and a last one here, rounded as
    // in fade.
    for (; x < width; ++x) {
      const auto k = static_cast<std::size_t>(x);
      const std::uint32_t p = blendScalar(column[static_cast<std::size_t>(columns.first[k])],
                                          column[static_cast<std::size_t>(columns.second[k])], columns.weight[k]);
      const juce::PixelARGB pixel(static_cast<juce::uint8>(p >> 24), static_cast<juce::uint8>(p >> 16),
                                  static_cast<juce::uint8>(p >> 8), static_cast<juce::uint8>(p));
      out[x] = mapimage::maskPixel(pixel, m[k]).getNativeARGB();
    }
  }
  return image;
}

}  // namespace morvanta
