#pragma once

#include <cstddef>

namespace morvanta {

// Z[k] = sum_{j < count} (realIn[j] + i imagIn[j]) e^(-i step j k) for
// k < count: a transform at any angular step and any number of points
// (with step = 2 pi / count, the DFT). Computed by Bluestein's chirp
// convolution on power-of-two FFTs of M = 2^(ceil(log2 count) + 1) points.
//
// A null realIn or imagIn reads as zeros; a null realOut or imagOut is not
// produced. count 0 does nothing. The chirp angle (step / 2) k^2 is rounded
// to single precision before its sine and cosine are taken, so large
// count^2 * step lose phase accuracy accordingly.
//
// It allocates one zeroed scratch block of 6 M floats per call: throws
// std::bad_alloc when that fails and std::length_error when M is beyond
// what the FFT can take (more than 2^30 points).
void chirpZTransform(const float* realIn, const float* imagIn, float* realOut, float* imagOut, unsigned count,
                     float step);

// The scratch floats (6 M) a transform of `count` points needs; 0 for 0.
// Throws std::length_error beyond what the FFT can take.
std::size_t chirpZScratchFloats(unsigned count);

// The same transform in a caller-owned scratch block of at least
// chirpZScratchFloats(count) floats (a smaller one ends the process): it
// allocates nothing, for callers that transform once per audio frame.
void chirpZTransform(const float* realIn, const float* imagIn, float* realOut, float* imagOut, unsigned count,
                     float step, float* scratch, std::size_t scratchFloats);

}  // namespace morvanta
