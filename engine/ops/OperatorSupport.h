#pragma once

// Operator nodes
// --------------
// The operator node types (pitch trackers, the spectral encoder, heads,
// mixtures and the small operators) read layer outputs whose widths and
// counts a model file decides. Rules every one of them keeps:
//
// - Every element copy between tensors goes through copyElements() (or its
//   adding twin addElements()): the range is clamped to both tensors' sizes,
//   destination elements the source cannot supply become zeros, and a
//   clamped copy counts one mismatch in the node's shapeMismatches(). No
//   operator indexes a tensor beyond its size, and none ends the process on
//   a width taken from the file.
// - Every logarithmic compression floors its argument,
//   0.1 ln(max(x + offset, 1e-10)), with fmax, in the precision the node
//   documents: digital silence and NaN magnitudes give a finite value.
// - Factories check the block's length first, in 64-bit arithmetic, then its
//   values; counts that size allocations stay within Limits.h. Binds check
//   child types, ranges, hops, modes, latencies and strides. A failure is
//   null or false, never an abort.
// - Arg-max scans keep the earlier index unless a later value is strictly
//   greater, so NaN scores leave the choice on an earlier bin.
// - Lists the nodes size themselves go through an OutputPool, so blocks of 0
//   and 1 frames (the engine worker's rhythm) allocate nothing once settled.

#include <cmath>
#include <cstdint>
#include <vector>

namespace morvanta {

class FeatureNormalizer;
class FrameQueue;
class GraphNode;
class LayerNode;
class VectorTensor;

// dst[dstOffset + i] = src[srcOffset + i] for i < count, within dst; where
// the source has no element the destination gets 0. False when any element
// of the range lay outside either tensor (or count or an offset is negative).
bool copyElements(VectorTensor& dst, int dstOffset, const VectorTensor& src, int srcOffset, int count);
// dst[i] += src[i] over the common width; false when the sizes differ.
bool addElements(VectorTensor& dst, const VectorTensor& src);
// dst[dstOffset + i] = values[i] for i < count, within dst; false when cut.
bool writeElements(VectorTensor& dst, int dstOffset, const float* values, int count);

// dst[dstOffset + i] = 0 for i < count, within dst.
void zeroElements(VectorTensor& dst, int dstOffset, int count);

// The tally of clamped copies that a node reports as shapeMismatches().
class ShapeTally {
 public:
  void copy(VectorTensor& dst, int dstOffset, const VectorTensor& src, int srcOffset, int count) {
    if (!copyElements(dst, dstOffset, src, srcOffset, count)) ++count_;
  }
  // dst takes src's size, then every element.
  void copyWhole(VectorTensor& dst, const VectorTensor& src);
  void add(VectorTensor& dst, const VectorTensor& src) {
    if (!addElements(dst, src)) ++count_;
  }
  void write(VectorTensor& dst, int dstOffset, const float* values, int count) {
    if (!writeElements(dst, dstOffset, values, count)) ++count_;
  }
  // Element 0 of `t`, or 0 (counted) when t is empty.
  float first(const VectorTensor& t);
  // Counts a mismatch found by the caller (for example unequal frame counts).
  void note() { ++count_; }
  std::int64_t count() const { return count_; }

 private:
  std::int64_t count_ = 0;
};

// Queues between stages hold what layers with latency keep back; a model
// whose layers never release frames must not make them grow without bound.
// Beyond this many values a queue drops its oldest frames (each drop counts
// as a mismatch).
inline constexpr long long kMaxQueuedValues = 1 << 24;
// Drops the oldest frames of `queue` while it holds more than
// kMaxQueuedValues values.
void capQueue(FrameQueue& queue, ShapeTally& tally);
// The same for a queue of scalars, capped at kMaxQueuedValues entries.
template <typename T>
void capQueue(std::vector<T>& queue, ShapeTally& tally) {
  if (static_cast<long long>(queue.size()) <= kMaxQueuedValues) return;
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - kMaxQueuedValues));
  tally.note();
}

// 0.1 ln(max(x + offset, 1e-10)) in single precision.
inline float floorLogSingle(float x, float offset) { return std::log(std::fmax(x + offset, 1e-10f)) * 0.1f; }
// The same in double precision, rounded to float.
inline float floorLogDouble(float x, double offset) {
  return static_cast<float>(std::log(std::fmax(static_cast<double>(x) + offset, 1e-10)) * 0.1);
}

// The index of the largest element: a later element replaces the best only
// when strictly greater (ties and NaN keep the earlier one); 0 when empty.
int argMaxLowest(const VectorTensor& scores);

// Binds exactly two children, a FeatureNormalizer then a LayerNode.
bool bindScalerAndLayer(GraphNode& node, FeatureNormalizer*& scaler, LayerNode*& layer);

// The frame width a layer requires when it can be told without running it
// (LayerNode::acceptedWidth; a chain answers with its first layer's); -1 when
// unknown. Binds compare it with the width they will feed, because a dense
// layer ends the process on a frame of another width.
int knownInputWidth(const LayerNode* layer);
// True unless the layer (or a layer inside it) cannot take frames `width`
// wide (LayerNode::widthAfter).
bool acceptsWidth(const LayerNode* layer, long long width);

// True when a layer releases one frame per input frame in the same call.
bool framesAligned(const LayerNode& layer);

// The sinusoidal encoding of a bin index with base 10000: for i < E/2,
// out[i] = sin(k / 10000^(2i/E)) and out[E/2 + i] = cos(...), the exponent
// and power in single precision.
class PositionalEncoding {
 public:
  explicit PositionalEncoding(int size = 0);
  int size() const { return static_cast<int>(divisors_.size() * 2); }
  void encode(int k, float* out) const;

 private:
  std::vector<float> divisors_;
};

}  // namespace morvanta

namespace morvanta {

class ParameterWords;

// Unsigned 16-bit value `index` of a block read as halves (low half of each
// word first); the caller has checked the length.
std::uint16_t halfWord(const ParameterWords& block, int index);

}  // namespace morvanta
