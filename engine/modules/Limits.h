#pragma once

// Upper bounds on sizes that come from model-file parameter words. A factory
// or bind that sees a larger value rejects the node, so that a tiny parameter
// block cannot make reset() or bind ask for gigabytes.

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

}  // namespace morvanta::limits
