/*
 * Gives operator nodes bounded element copies, a mismatch tally, queue caps, width checks and a
 * sinusoidal encoding. The element helpers clamp a range to the tensors' sizes and return false
 * when something was cut; ShapeTally turns that result into a count, so processing continues.
 * Where a tensor offers no direct data pointer, the helpers fall back to get and set with the same
 * result. The layer checks let a bind refuse unsuitable children before frames flow.
 */
#include "engine/ops/OperatorSupport.h"

#include <algorithm>
#include <limits>

#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/FrameQueue.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/LinearNode.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

bool copyElements(VectorTensor& dst, int dstOffset, const VectorTensor& src, int srcOffset, int count) {
  if (count < 0 || dstOffset < 0 || srcOffset < 0) return false;
  // Sizes are widened so that the differences cannot overflow. With dst size 10, dstOffset 6, src
  // size 5, srcOffset 3 and count 6, writable is 4 and readable is 2: elements 6 and 7 are copied,
  // 8 and 9 become zero, and the result is false.
  const long long dstSize = dst.size(), srcSize = src.size();
  const long long writable = std::clamp<long long>(dstSize - dstOffset, 0, count);
  const long long readable = std::clamp<long long>(srcSize - srcOffset, 0, writable);
  float* out = dst.writeData();
  const float* in = src.readData();
  if (out != nullptr && in != nullptr) {
    std::copy(in + srcOffset, in + srcOffset + readable, out + dstOffset);
    std::fill(out + dstOffset + readable, out + dstOffset + writable, 0.0f);
  } else {
    for (long long i = 0; i < readable; ++i)
      dst.set(static_cast<int>(dstOffset + i), src.get(static_cast<int>(srcOffset + i)));
    for (long long i = readable; i < writable; ++i) dst.set(static_cast<int>(dstOffset + i), 0.0f);
  }
  return writable == count && srcSize - srcOffset >= count;
}

bool addElements(VectorTensor& dst, const VectorTensor& src) {
  // The common prefix is still summed when the sizes differ; only the result reports the
  // difference.
  const int n = std::min(dst.size(), src.size());
  float* out = dst.writeData();
  const float* in = src.readData();
  if (out != nullptr && in != nullptr) {
    for (int i = 0; i < n; ++i) out[i] += in[i];
  } else {
    for (int i = 0; i < n; ++i) dst.set(i, dst.get(i) + src.get(i));
  }
  return dst.size() == src.size();
}

bool writeElements(VectorTensor& dst, int dstOffset, const float* values, int count) {
  if (count < 0 || dstOffset < 0) return false;
  const long long writable = std::clamp<long long>(static_cast<long long>(dst.size()) - dstOffset, 0, count);
  if (float* out = dst.writeData()) {
    std::copy(values, values + writable, out + dstOffset);
  } else {
    for (long long i = 0; i < writable; ++i) dst.set(static_cast<int>(dstOffset + i), values[i]);
  }
  return writable == count;
}

void zeroElements(VectorTensor& dst, int dstOffset, int count) {
  const long long end =
      std::min<long long>(dst.size(), static_cast<long long>(std::max(dstOffset, 0)) + std::max(count, 0));
  for (long long i = std::max(dstOffset, 0); i < end; ++i) dst.set(static_cast<int>(i), 0.0f);
}

void ShapeTally::copyWhole(VectorTensor& dst, const VectorTensor& src) {
  // Resizing first lets the copy cover all of src; if dst still came out smaller, copy() would
  // count it.
  if (dst.size() != src.size()) dst.resize(src.size());
  copy(dst, 0, src, 0, src.size());
}

float ShapeTally::first(const VectorTensor& t) {
  if (t.size() > 0) return t.get(0);
  ++count_;
  return 0.0f;
}

void capQueue(FrameQueue& queue, ShapeTally& tally) {
  // Both lower bounds matter: a zero frame size must not divide, and a frame wider than the cap
  // must still leave one queued. At width 80, 16777216 / 80 keeps 209715 frames. However many
  // frames one call drops, it notes one mismatch.
  const long long width = std::max(queue.frameSize(), 1);
  const long long keep = std::max<long long>(kMaxQueuedValues / width, 1);
  if (static_cast<long long>(queue.size()) <= keep) return;
  queue.popFront(queue.size() - static_cast<std::size_t>(keep));
  tally.note();
}

int argMaxLowest(const VectorTensor& scores) {
  const int n = scores.size();
  if (n <= 0) return 0;
  int best = 0;
  if (const float* data = scores.readData()) {
    // Scores 2, 5, 5 give index 1. A NaN in element 0 makes later comparisons false, so index 0
    // stays.
    float top = data[0];
    for (int j = 1; j < n; ++j)
      if (data[j] > top) top = data[j], best = j;
  } else {
    float top = scores.get(0);
    for (int j = 1; j < n; ++j) {
      const float v = scores.get(j);
      if (v > top) top = v, best = j;
    }
  }
  return best;
}

bool bindScalerAndLayer(GraphNode& node, FeatureNormalizer*& scaler, LayerNode*& layer) {
  // Both outputs are cleared first and set only after both casts succeed, so a failed bind never
  // leaves half a pair.
  scaler = nullptr;
  layer = nullptr;
  if (node.childCount() != 2) return false;
  auto* s = dynamic_cast<FeatureNormalizer*>(node.child(0));
  auto* l = dynamic_cast<LayerNode*>(node.child(1));
  if (s == nullptr || l == nullptr) return false;
  scaler = s;
  layer = l;
  return true;
}

int knownInputWidth(const LayerNode* layer) {
  const int width = layer != nullptr ? layer->acceptedWidth() : -1;
  return width >= 0 ? width : -1;
}

bool acceptsWidth(const LayerNode* layer, long long width) {
  const int known = knownInputWidth(layer);
  // Such a width cannot be passed to widthAfter() as an int, so only the known width decides here.
  if (width < 0 || width > std::numeric_limits<int>::max()) return known < 0;
  return (known < 0 || known == width) &&
         (layer == nullptr || layer->widthAfter(static_cast<int>(width)) != LayerNode::kRefusedWidth);
}

bool framesAligned(const LayerNode& layer) {
  // Equal strides mean one frame out per frame in; the lower bound rules out a ratio of 0 to 0.
  return layer.latency() == 0 && layer.strideNumerator() == layer.strideDenominator() && layer.strideNumerator() >= 1;
}

PositionalEncoding::PositionalEncoding(int size) {
  // An odd size is rounded down: 5 gives half = 2, divisors 1 and 10000^(2/4) = 100, and size() 4.
  const int half = std::max(size, 0) / 2;
  divisors_.resize(static_cast<std::size_t>(half));
  for (int i = 0; i < half; ++i)
    divisors_[static_cast<std::size_t>(i)] =
        std::pow(10000.0f, static_cast<float>(i) * 2.0f / static_cast<float>(half * 2));
}

// Writes size() floats, sines first. With divisors 1 and 100, k = 50 gives sin 50, sin 0.5, cos
// 50, cos 0.5.
void PositionalEncoding::encode(int k, float* out) const {
  const std::size_t half = divisors_.size();
  for (std::size_t i = 0; i < half; ++i) {
    const float angle = static_cast<float>(k) / divisors_[i];
    out[i] = std::sin(angle);
    out[half + i] = std::cos(angle);
  }
}

}  // namespace morvanta

#include "engine/modules/ParameterWords.h"

namespace morvanta {

std::uint16_t halfWord(const ParameterWords& block, int index) {
  // Index 3 reads bytes 6 and 7, low byte first, so 0x34 then 0x12 gives 0x1234.
  return static_cast<std::uint16_t>(block.byte(2 * index) | (block.byte(2 * index + 1) << 8));
}

}  // namespace morvanta
