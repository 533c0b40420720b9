/*
 * Runs a strided, dilated convolution over a stream of frames, holding back in a queue the frames
 * that later windows still need. Binding selects per-channel vector taps or matrix taps, and
 * matrix taps are packed into one backend tensor where that is possible. process queues the input,
 * adds the closing padding at end of stream, lets convolve compute the windows that are ready, and
 * then drops the frames the stride has passed. The queue and skip_ carry the position from one
 * call to the next, so separate streams need a reset between them.
 */
#include "engine/modules/ConvNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/ParameterStore.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/DenseMatrix.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/WeightTensor.h"

namespace morvanta {

ConvNode::ConvNode(ComputeBackend* context, const ConvConfig& config, TapMode mode)
    : ConvNodeBase(context, config), mode_(mode) {}

ConvNode::~ConvNode() = default;

std::unique_ptr<GraphNode> ConvNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<ConvNode>(cloneContext(targetStore), config_, mode_);
  if (mode_ == kPackedTaps) {
    // Packed weights belong to the backend that made them, so they are shared only within the same
    // context. packedFromSource_ tells the clone's bind to keep them instead of packing again.
    if (copy->context() == context()) {
      copy->packed_ = packed_;
      copy->packedFromSource_ = true;
    } else {
      copy->mode_ = kMatrixTaps;  // its bind packs again where the target offers packing
    }
  }
  return finishClone(std::move(copy), targetStore);
}

int ConvNode::inputSize() const { return mode_ == kVectorTaps ? config_.channels : ConvNodeBase::inputSize(); }

int ConvNode::outputSize() const { return mode_ == kVectorTaps ? config_.channels : ConvNodeBase::outputSize(); }

// The distance from the first tap to the last: kernel length 3 with dilation 2 gives 4 frames.
int ConvNode::latency() const { return (config_.kernelLength - 1) * config_.dilation; }

bool ConvNode::processesInPlace() const { return inputSize() == outputSize(); }

bool ConvNode::bindChildren() {
  if (config_.kernelLength < 1) return false;
  return mode_ == kVectorTaps ? bindVectorTaps() : bindMatrixTaps();
}

bool ConvNode::bindVectorTaps() {
  bound_ = false;
  bias_ = nullptr;
  vectorTaps_.clear();
  const std::size_t k = static_cast<std::size_t>(config_.kernelLength);
  // One vector per tap, then an optional bias: kernel length 3 accepts 3 or 4 children, and the
  // fourth may be an EmptyNode.
  if (children.size() != k && children.size() != k + 1) return false;
  for (std::size_t t = 0; t < k; ++t) {
    VectorTensor* tap = vectorParam(child(t));
    if (tap == nullptr || tap->size() != config_.channels) return false;
    vectorTaps_.push_back(tap);
  }
  VectorTensor* bias = nullptr;
  if (children.size() == k + 1 && !optionalVectorParam(child(k), bias)) return false;
  if (!absentOrSized(bias, config_.channels)) return false;
  bias_ = bias;
  scratch_ = context()->createVector(config_.channels, false);
  // Must be set before reset, which otherwise returns before it configures the queue and adds the
  // leading padding.
  bound_ = true;
  reset();
  return true;
}

bool ConvNode::bindMatrixTaps() {
  if (!ConvNodeBase::bindChildren()) return false;
  // Weights inherited from a clone's source are kept. Weights this node packed itself are dropped
  // below and rebuilt, so a new bind picks up the current taps.
  if (packedFromSource_ && packed_) {
    mode_ = kPackedTaps;
    return true;
  }
  packed_.reset();
  packedFromSource_ = false;
  // Set before pack, which may return early; the node then goes on multiplying tap by tap.
  mode_ = kMatrixTaps;
  pack();
  return true;
}

void ConvNode::pack() {
  ComputeBackend* backend = context();
  if (backend == nullptr || !backend->packedWeightsEnabled()) return;
  const int in = inputSize();
  const int out = outputSize();
  const int k = config_.kernelLength;
  // Only plain dense taps can be read element by element; an extra matrix
  // (WeightMatrix::bias) would be lost by packing.
  for (const WeightMatrix* tap : taps_)
    if (dynamic_cast<const DenseMatrix*>(tap) == nullptr || tap->bias() != nullptr) return;
  // Taps lie one after another, and within a tap the output index runs fastest. With 2 inputs and
  // 3 outputs, input 1 to output 2 of tap 1 is at 6 + 1 * 3 + 2 = 11. The matrices have outputs as
  // rows, hence get(j, i).
  const std::size_t perTap = static_cast<std::size_t>(in) * static_cast<std::size_t>(out);
  std::vector<float> data(perTap * static_cast<std::size_t>(k), 0.0f);
  for (int t = 0; t < k; ++t) {
    const auto& tap = static_cast<const DenseMatrix&>(*taps_[static_cast<std::size_t>(t)]);
    float* block = data.data() + perTap * static_cast<std::size_t>(t);
    for (int i = 0; i < in; ++i)
      for (int j = 0; j < out; ++j) block[static_cast<std::size_t>(i) * out + j] = tap.get(j, i);
  }
  std::unique_ptr<WeightTensor> packed = backend->createPackedWeights(data.data(), k, in, out);
  if (!packed) return;  // not offered: keep multiplying tap by tap
  packed_ = std::shared_ptr<const WeightTensor>(std::move(packed));
  mode_ = kPackedTaps;
}

void ConvNode::reset() {
  resetChildren();
  ended_ = false;
  // Cleared before the padding is queued, since a leftover skip would swallow padding frames.
  skip_ = 0;
  if (!bound_) return;
  frames_.configure(inputSize());
  // Leading zeros let the first window start before the first real frame: with kernel length 3,
  // dilation 1 and padding 1, two real frames complete it.
  for (int p = 0; p < config_.padding; ++p)
    if (VectorTensor* frame = enqueue()) frame->zero();
}

// Gives the queue slot for the next frame of the stream, or null when the stride has already
// passed that frame. Padding goes through here too, so it counts toward the skip like real input.
VectorTensor* ConvNode::enqueue() {
  if (skip_ > 0) {
    --skip_;
    return nullptr;
  }
  return &frames_.push(context());
}

void ConvNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(bound_, "convolution used before a successful bind");
  const int width = inputSize();
  for (std::size_t i = 0; i < input.size(); ++i) {
    ENGINE_CHECK(input[i].size() == width, "frame width does not fit the convolution");
    if (VectorTensor* frame = enqueue()) input[i].copyTo(*frame);
  }
  // ended_ keeps the closing padding from being added twice when further calls also carry the end
  // flag; it stays set until reset.
  if (input.endOfStream && !ended_) {
    for (int p = 0; p < config_.padding; ++p)
      if (VectorTensor* frame = enqueue()) frame->zero();
    ended_ = true;
  }
  const int n =
      convWindowCount(static_cast<long long>(frames_.size()), config_.kernelLength, config_.stride, config_.dilation);
  output.endOfStream = ended_;
  pool_.fit(output, static_cast<std::size_t>(n), outputSize(), context());
  // Nothing is dropped from the queue here, so the frames wait for later input to complete a
  // window.
  if (n == 0) return;
  convolve(output, n);

  // A stride longer than the window can pass frames that have not arrived. With kernel length 1,
  // stride 3 and one queued frame, one output consumes 3: that frame is popped and skip_ becomes
  // 2, so the next two are discarded on arrival.
  const long long consumed = static_cast<long long>(n) * config_.stride;
  const long long queued = static_cast<long long>(frames_.size());
  frames_.popFront(static_cast<std::size_t>(consumed < queued ? consumed : queued));
  skip_ = consumed > queued ? consumed - queued : 0;
}

// Window o reads frames o * stride + t * dilation: with stride 2, dilation 3 and kernel length 3,
// window 1 reads frames 2, 5 and 8. The caller must have sized output to count and queued the
// frames of those windows.
void ConvNode::convolve(TensorList& output, int count) {
  const int k = config_.kernelLength;
  const std::size_t stride = static_cast<std::size_t>(config_.stride);
  const std::size_t dilation = static_cast<std::size_t>(config_.dilation);
  if (mode_ == kPackedTaps) {
    outputPointers_.resize(static_cast<std::size_t>(count));
    for (int o = 0; o < count; ++o) outputPointers_[static_cast<std::size_t>(o)] = output.tensors[o].get();
    const std::vector<const VectorTensor*>& inputs = frames_.pointers();
    // Receives the number of queued frames but not count, so the pointer array must cover the
    // windows those frames hold. The bias is not part of the packed data and is applied
    // afterwards.
    packed_->process(outputPointers_.data(), inputs.data(), static_cast<int>(inputs.size()), config_.stride,
                     config_.dilation, WeightTensor::kOverwrite);
    if (bias_ != nullptr)
      for (int o = 0; o < count; ++o) bias_->combineInto(output[static_cast<std::size_t>(o)]);
    return;
  }
  for (int o = 0; o < count; ++o) {
    VectorTensor& out = output[static_cast<std::size_t>(o)];
    const std::size_t start = static_cast<std::size_t>(o) * stride;
    if (mode_ == kVectorTaps) {
      // The first tap writes directly into the output, so it needs no zeroing; later taps go
      // through scratch_ so that they do not replace the sum so far.
      vectorTaps_[0]->combine2(out, frames_[start]);
      for (int t = 1; t < k; ++t) {
        vectorTaps_[static_cast<std::size_t>(t)]->combine2(*scratch_, frames_[start + t * dilation]);
        scratch_->combineInto(out);
      }
    } else {
      // Tap 0 has to come first: it sets the output that the remaining taps add to.
      applyLinear(*taps_[0], out, frames_[start]);
      for (int t = 1; t < k; ++t)
        accumulateLinear(*taps_[static_cast<std::size_t>(t)], out, frames_[start + t * dilation]);
    }
    if (bias_ != nullptr) bias_->combineInto(out);
  }
}

std::unique_ptr<GraphNode> makeConvNodeMatrixForm(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  ConvConfig config;
  // This form takes its frame widths from elsewhere than channels, so a channel count other than 1
  // is refused.
  if (!block.hasExactly(20) || !readConvConfig(block, config) || config.channels != 1) return nullptr;
  return std::make_unique<ConvNode>(context, config, ConvNode::kMatrixTaps);
}

// Here channels is both the input and the output width, and each tap must be a vector of that
// size.
std::unique_ptr<GraphNode> makeConvNodePerChannelForm(ComputeBackend* context, const std::uint32_t* words, int length,
                                                      std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  ConvConfig config;
  if (!block.hasExactly(20) || !readConvConfig(block, config)) return nullptr;
  return std::make_unique<ConvNode>(context, config, ConvNode::kVectorTaps);
}

}  // namespace morvanta
