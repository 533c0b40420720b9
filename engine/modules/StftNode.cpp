/*
 * Turns a stream of samples into spectra, one output tensor per frame. The factory checks the form
 * of the words, bindChildren checks the sizes and prepares the window, framer and buffer, and
 * analyze does the work. Samples go through the framer into pendingFrames_, and transform windows
 * and transforms them frame by frame. The framer keeps its state between calls, so reset must come
 * before an unrelated stream.
 */
#include "engine/modules/StftNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/numeric/Fft.h"

namespace morvanta {

StftNode::StftNode(ComputeBackend* context, const Config& config) : LayerNode(context), config_(config) {}

StftNode::~StftNode() = default;

std::unique_ptr<GraphNode> StftNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<StftNode>(cloneContext(targetStore), config_);
  // Without children there is no node to read the window from, so the copy takes the values along;
  // its own bindChildren then finds window_ filled and expects no child.
  if (config_.windowKind == kChildWindow && children.empty()) copy->window_ = window_;
  return finishClone(std::move(copy), targetStore);
}

int StftNode::outputSize() const { return config_.output == Output::kMagnitude ? binCount() : 2 * binCount(); }

bool StftNode::bindChildren() {
  const Config& c = config_;
  // A child is required only while window_ is empty. In the other cases the node must have no
  // children.
  const bool needsWindowChild = c.windowKind == kChildWindow && window_.empty();
  if (children.size() != (needsWindowChild ? 1u : 0u)) return false;
  // Sizes first: nothing is allocated for a configuration that is refused.
  if (c.fftLength < 2 || c.fftLength > limits::kMaxFftLength || (c.fftLength & (c.fftLength - 1)) != 0) return false;
  // The order hop <= frameLength <= fftLength lets the frame fit in the FFT buffer and keeps the
  // lead in transform from going negative.
  if (c.hop < 1 || c.frameLength < c.hop || c.fftLength < c.frameLength) return false;
  if (c.framingOption < 0 || c.framingOption > limits::kMaxFramingPadding) return false;
  if (c.framingMode > limits::kMaxFramingPadding) return false;
  // Negative modes are not lengths: only the two that FrameSplitter defines are accepted.
  if (c.framingMode < 0 && c.framingMode != FrameSplitter::kPadToWholeHops &&
      c.framingMode != FrameSplitter::kPadToLastSample)
    return false;
  if (c.windowKind != kHannWindow && c.windowKind != kChildWindow) return false;

  std::vector<float> window;
  if (c.windowKind == kHannWindow) {
    window.resize(static_cast<std::size_t>(c.frameLength));
    // Dividing by frameLength, not frameLength - 1, makes the window periodic: length 4 gives 0,
    // 0.5, 1, 0.5.
    for (int i = 0; i < c.frameLength; ++i)
      window[static_cast<std::size_t>(i)] = static_cast<float>(
          0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(c.frameLength)));
  } else if (needsWindowChild) {
    const VectorTensor* values = vectorParam(child(0));
    if (values == nullptr || values->size() != c.frameLength) return false;
    window = values->toVector();
  } else {
    window = window_;  // copied by clone
  }
  auto framer = FrameSplitter::create(context(), c.frameLength, c.hop, 1, c.framingOption, c.framingMode, false);
  if (!framer) return false;
  // Members change only from here on, so a refused bind leaves an earlier framer and window in
  // place. The reset below then drops frames left over from before.
  framer_ = std::move(framer);
  window_ = std::move(window);
  fftBuffer_.assign(static_cast<std::size_t>(c.fftLength), 0.0f);
  reset();
  return true;
}

// Forgets the stream but keeps the window and configuration, so the node can go on without another
// bind.
void StftNode::reset() {
  resetChildren();
  if (framer_) framer_->reset();
  pendingFrames_.clear();
  ended_ = false;
}

void StftNode::transform(const float* frame, VectorTensor& out) {
  const int n = config_.fftLength;
  const int length = config_.frameLength;
  float* buffer = fftBuffer_.data();
  // Zeros around the centred frame (the transform overwrites the buffer).
  const int lead = (n - length) / 2;
  // For n = 8 and length 5 the lead is 1, so entries 0, 6 and 7 are zeroed. The loop below fills
  // entries 1 to 5, and nothing of the previous spectrum remains.
  std::fill(buffer, buffer + lead, 0.0f);
  std::fill(buffer + lead + length, buffer + n, 0.0f);
  float* centred = buffer + lead;
  const float* window = window_.data();
  for (int j = 0; j < length; ++j) centred[j] = frame[j] * window[j];
  realFft(n, 1, buffer);

  const int half = n / 2;
  float* dst = out.writeData();
  // Writes straight to memory when the tensor offers a pointer, and otherwise sets the elements
  // one by one.
  auto put = [&out, dst](int index, float value) {
    if (dst != nullptr)
      dst[index] = value;
    else
      out.set(index, value);
  };
  if (config_.output == Output::kMagnitude) {
    // The packed spectrum keeps the real values of bin 0 and bin n / 2 in its first two slots.
    // They are not a (re, im) pair, which is why the loop starts at 1.
    put(0, std::fabs(buffer[0]));
    put(half, std::fabs(buffer[1]));
    for (int k = 1; k < half; ++k) {
      const float re = buffer[2 * k], im = buffer[2 * k + 1];
      put(k, std::sqrt(re * re + im * im));
    }
  } else {
    // The packed spectrum's I[k] is the negative imaginary part of the usual transform.
    put(0, buffer[0]);
    put(1, 0.0f);
    for (int k = 1; k < half; ++k) {
      put(2 * k, buffer[2 * k]);
      put(2 * k + 1, -buffer[2 * k + 1]);
    }
    // The last bin moves from slot 1 to the end. With n = 8 the output has 10 values: bin 0 at 0
    // and 1, bins 1 to 3 at 2 to 7, and bin 4 at 8 and 9.
    put(2 * half, buffer[1]);
    put(2 * half + 1, 0.0f);
  }
}

void StftNode::analyze(TensorList& output, const float* samples, int count, bool endOfStream) {
  ENGINE_CHECK(framer_ != nullptr, "STFT used before a successful bind");
  ended_ = endOfStream;
  framer_->step(pendingFrames_, samples, count, endOfStream);
  const std::size_t length = static_cast<std::size_t>(config_.frameLength);
  // Rounds down to whole frames; too few samples for a frame give 0 and an empty round of the loop
  // below.
  const std::size_t frames = pendingFrames_.size() / length;
  // The output must have its tensors before transform writes to them.
  pool_.fit(output, frames, outputSize(), context());
  output.endOfStream = ended_;
  for (std::size_t i = 0; i < frames; ++i) transform(pendingFrames_.data() + i * length, output[i]);
  // Removes just the frames transformed above, so none is analysed twice and the buffer does not
  // grow with the stream.
  pendingFrames_.erase(pendingFrames_.begin(), pendingFrames_.begin() + static_cast<std::ptrdiff_t>(frames * length));
}

int StftNode::producedWidth(int width) const {
  // process reads element 0 of each tensor, so a width of 0 cannot be accepted.
  if (width == 0) return kRefusedWidth;
  return framer_ != nullptr ? outputSize() : kAnyWidth;
}

void StftNode::process(TensorList& output, TensorList& input) {
  // Gathers one sample per tensor into a flat buffer. An empty input still reaches analyze, so the
  // framer learns of the end of the stream.
  samples_.resize(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) samples_[i] = input[i].get(0);
  analyze(output, samples_.data(), static_cast<int>(samples_.size()), input.endOfStream);
}

void stftAnalyze(StftNode& node, TensorList& output, const float* samples, int count, bool endOfStream) {
  node.analyze(output, samples, count, endOfStream);
}

void fillCosineWindow(std::vector<float>& window, float c) {
  const double n = static_cast<double>(window.size());
  for (std::size_t i = 0; i < window.size(); ++i) {
    // The index becomes a double before 1 is subtracted, since an unsigned 0 - 1 would wrap. For c
    // = 0 and four entries the result is 0.5, 1, 0.5, 0.
    const double phase = static_cast<double>(c) - (static_cast<double>(i) - 1.0) / n;
    window[i] = static_cast<float>(0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * phase));
  }
}

std::unique_ptr<GraphNode> makeStftNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                        std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(32)) return nullptr;
  const std::int32_t mode = block.int32(0);
  const std::int32_t windowKind = block.int32(6);
  // Only the mode, window kind and reserved word are checked here. Bad sizes still give a node,
  // which bindChildren then refuses.
  if ((mode != 0 && mode != 1) || (windowKind != 0 && windowKind != -1) || block.int32(7) != 0) return nullptr;
  StftNode::Config config;
  config.output = mode == 1 ? StftNode::Output::kMagnitude : StftNode::Output::kComplex;
  config.fftLength = block.int32(1);
  config.hop = block.int32(2);
  config.frameLength = block.int32(3);
  config.framingOption = block.int32(4);
  config.framingMode = block.int32(5);
  config.windowKind = windowKind == 0 ? StftNode::kHannWindow : StftNode::kChildWindow;
  return std::make_unique<StftNode>(context, config);
}

}  // namespace morvanta
