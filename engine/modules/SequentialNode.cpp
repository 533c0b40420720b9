#include "engine/modules/SequentialNode.h"

#include <cstdint>
#include <limits>
#include <numeric>

namespace morvanta {
namespace {

using Wide = __int128;

constexpr Wide kLimit = static_cast<Wide>(std::numeric_limits<std::int64_t>::max());

Wide absWide(Wide v) { return v < 0 ? -v : v; }

Wide gcdWide(Wide a, Wide b) {
  a = absWide(a);
  b = absWide(b);
  while (b != 0) {
    const Wide t = a % b;
    a = b;
    b = t;
  }
  return a == 0 ? 1 : a;
}

// An exact non-negative-denominator fraction kept reduced; saturation is
// tracked so that absurd chains report INT32_MAX instead of wrapping.
struct Fraction {
  Wide num = 0;
  Wide den = 1;
  void reduce() {
    const Wide g = gcdWide(num, den);
    num /= g;
    den /= g;
  }
};

int saturate(Wide v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<int>(v);
}

}  // namespace

SequentialNode::SequentialNode(ComputeBackend* context) : LayerNode(context) {}

std::unique_ptr<GraphNode> SequentialNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<SequentialNode>(cloneContext(targetStore)), targetStore);
}

bool SequentialNode::bindChildren() {
  layers_.clear();
  layers_.reserve(children.size());
  for (auto& child : children) {
    auto* layer = dynamic_cast<LayerNode*>(child.get());
    if (layer == nullptr || layer->strideNumerator() < 1 || layer->strideDenominator() < 1) {
      layers_.clear();
      return false;
    }
    layers_.push_back(layer);
  }
  return true;
}

void SequentialNode::reset() {
  resetChildren();
  buffers_.clear();
}

void SequentialNode::process(TensorList& output, TensorList& input) {
  const std::size_t n = layers_.size();
  if (n == 0) {
    // An empty chain passes its frames on. The pool keeps the vectors of a
    // block of 0 frames for the next block of 1, so the worker's rhythm
    // allocates nothing.
    if (&output != &input) {
      pool_.trim(output, input.size());
      for (std::size_t i = 0; i < input.size(); ++i)
        input[i].copyTo(pool_.at(output, i, input[i].size(), input[i].backend()));
    }
    output.endOfStream = input.endOfStream;
    return;
  }

  long a = -1;  // buffer holding the current input; -1 is the caller's input
  for (std::size_t i = 0; i < n; ++i) {
    LayerNode& layer = *layers_[i];
    const long b = a < 0 ? 0 : (layer.processesInPlace() ? a : a + 1);
    const bool last = i + 1 == n;
    if (!last && static_cast<std::size_t>(b) >= buffers_.size()) {
      buffers_.emplace_back();
      buffers_.back().endOfStream = input.endOfStream;
    }
    TensorList& childOutput = last ? output : buffers_[static_cast<std::size_t>(b)];
    TensorList& childInput = a < 0 ? input : buffers_[static_cast<std::size_t>(a)];
    layer.process(childOutput, childInput);
    a = b;
  }
  output.endOfStream = input.endOfStream;
}

int SequentialNode::acceptedWidth() const {
  // Read from the children, so that it answers before this chain is bound.
  const auto* first = childCount() > 0 ? dynamic_cast<const LayerNode*>(child(0)) : nullptr;
  return first != nullptr ? first->acceptedWidth() : kAnyWidth;
}

int SequentialNode::producedWidth(int width) const {
  for (const LayerNode* layer : layers_) {
    width = layer->widthAfter(width);
    if (width == kRefusedWidth) break;
  }
  return width;
}

int SequentialNode::latency() const {
  Fraction ratio{1, 1};
  Fraction sum{0, 1};
  for (const LayerNode* layer : layers_) {
    // sum += latency * ratio
    const Wide termNum = static_cast<Wide>(layer->latency()) * ratio.num;
    sum.num = sum.num * ratio.den + termNum * sum.den;
    sum.den = sum.den * ratio.den;
    sum.reduce();
    ratio.num *= layer->strideNumerator();
    ratio.den *= layer->strideDenominator();
    ratio.reduce();
    if (absWide(sum.num) > kLimit || sum.den > kLimit || ratio.num > kLimit || ratio.den > kLimit) {
      // Far beyond any real chain: report the saturated value.
      return sum.num < 0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    }
  }
  // Round up: a fractional frame of delay still has to be waited for.
  Wide rounded = sum.num / sum.den;
  if (sum.num % sum.den > 0) ++rounded;
  return saturate(rounded);
}

int SequentialNode::strideNumerator() const {
  Wide product = 1;
  for (const LayerNode* layer : layers_) {
    product *= layer->strideNumerator();
    if (product > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<int>(product);
}

int SequentialNode::strideDenominator() const {
  Wide product = 1;
  for (const LayerNode* layer : layers_) {
    product *= layer->strideDenominator();
    if (product > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<int>(product);
}

}  // namespace morvanta
