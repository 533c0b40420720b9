#pragma once

// Upper bounds on sizes that come from model-file parameter words. A factory
// or bind that sees a larger value rejects the node, so that a tiny parameter
// block cannot make reset() or bind ask for gigabytes.

#include <cstdint>

namespace morvanta::limits {

// Zero frames a convolution queues at each end of the stream.
inline constexpr int kMaxConvPadding = 4096;
// Elements of a per-channel convolution frame.
inline constexpr int kMaxChannels = 1 << 20;
// kernelLength x dilation of a convolution: the frames its window spans.
inline constexpr int kMaxKernelSpan = 1 << 16;
// Input frames per output frame (or output frames per input frame when transposed).
inline constexpr int kMaxConvStride = 4096;
// Transform length of the short-time Fourier analysis.
inline constexpr int kMaxFftLength = 65536;
// Zero samples a frame splitter puts before or after the stream.
inline constexpr int kMaxFramingPadding = 1 << 20;
// Classes an adaptive log-softmax scores, and its declared size.
inline constexpr int kMaxClassCount = 1 << 20;
inline constexpr int kMaxClusterBoundaries = 65535;
inline constexpr int kMaxDeclaredSize = 65535;

// Rows or columns of a matrix made from parameter words (a matrix stores
// each column padded to 64 bytes, so this also bounds the padding).
inline constexpr int kMaxMatrixDimension = 65535;
// Elements of a frame, state or work vector whose width a parameter word
// gives (layer widths, string-vector and shape-function value counts).
inline constexpr int kMaxWidth = 1 << 20;
// Frames a recurrent step layer keeps, and the values of all of them.
inline constexpr int kMaxHistoryFrames = 1 << 16;
inline constexpr long long kMaxHistoryValues = 1 << 24;
// Zero frames a gated stage runs through its main layer at reset.
inline constexpr int kMaxPrimingFrames = 4096;
// Entries of a model network's entry table.
inline constexpr int kMaxEntryCount = 1 << 20;
// Strings in one list of a string table (each costs at least 4 bytes of the
// file but 32 of memory).
inline constexpr std::uint32_t kMaxStringCount = 1 << 20;
// Elements x components of a mixture sampler.
inline constexpr long long kMaxMixtureValues = 1 << 20;

// Sizes of the voice model's parts (sampler stages, classes, embedding and
// hidden sizes, context sizes, synthesizer counts and parameter-frame sizes).
inline constexpr int kMaxVoiceModelSize = 4096;
// Stream nodes: hops per analysis window (even), and the transform length
// the window rounds up to.
inline constexpr int kMaxFramesPerWindow = 64;
inline constexpr int kMaxStreamFftLength = 16384;
// Time-varying filter nodes: second-order sections, frames over which the
// incoming pole-zero filter is warmed up, and FIR taps.
inline constexpr int kMaxSectionCount = 64;
inline constexpr int kMaxWarmupFrames = 64;
inline constexpr int kMaxTapCount = 4096;

}  // namespace morvanta::limits
