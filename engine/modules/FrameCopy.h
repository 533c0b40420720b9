#pragma once

// The one element copy between frames that the voice model's nodes use for
// widths that come from a model file: it never reads or writes outside
// either vector, zero-fills what the source cannot give, and answers whether
// the whole range was copied so that the caller can count a mismatch.

#include "engine/tensor/VectorTensor.h"

namespace morvanta {

// dst[dstOffset + k] = src[srcOffset + k] for k < count, as far as both
// vectors reach; the part of dst's range that src does not cover is set to
// 0. Answers true when all `count` values were copied.
bool copyFrameValues(VectorTensor& dst, int dstOffset, const VectorTensor& src, int srcOffset, int count);

// dst[k] = src[k] for every k < dst.size(); missing source values are 0.
// Answers true when the sizes agree.
bool copyWholeFrame(VectorTensor& dst, const VectorTensor& src);

}  // namespace morvanta
