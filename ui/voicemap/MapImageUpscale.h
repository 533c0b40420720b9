#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace morvanta {

// The last stage of the map image: the quarter-size picture scaled up to
// width x height and faded by the reach mask, in one pass.
//
// Scaling is bilinear with pixel centres aligned: output column x samples
// source column s = clamp((x + 0.5) w / width - 0.5, 0, w - 1) between
// floor(s) and the next column with the weight round(256 frac(s)) (rows the
// same). Each channel is interpolated down the column first and then along
// the row, each time as (p0 (256 - f) + p1 f + 128) >> 8. The result is
// faded by mapimage::maskPixel with the mask value of its pixel. `mask`
// holds width x height bytes, row after row.
juce::Image upscaleWithMask(const juce::Image& quarter, int width, int height, const std::vector<std::uint8_t>& mask);

}  // namespace morvanta
