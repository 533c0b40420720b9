/*
 * Turns the parameter frames fed to a voice engine into the wider frames its layers read, and
 * builds the node for this from a packed word block. The factory answers a bad block with null
 * before the constructor's checks can fire. decode() carries phase and held f0 across frames and
 * calls, so a stream must be passed once and in order, with reset() before an unrelated one. The
 * next decode() rewrites the returned list.
 */
#include "engine/voice/VoiceEngineTailNode.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/ParameterWords.h"
#include "engine/voice/TensorData.h"

namespace morvanta {

VoiceEngineTailNode::VoiceEngineTailNode(ComputeBackend* context, int firstSize, int secondSize, int mode, int count)
    : GraphNode(context), firstSize_(firstSize), secondSize_(secondSize), mode_(mode), count_(count) {
  ENGINE_CHECK(count >= 1 && count <= kMaxCount, "tail node count out of range");
  ENGINE_CHECK(mode == 0 || mode == 1, "tail node mode out of range");
}

std::unique_ptr<GraphNode> VoiceEngineTailNode::clone(ParameterStore* targetStore) const {
  return finishClone(
      std::make_unique<VoiceEngineTailNode>(cloneContext(targetStore), firstSize_, secondSize_, mode_, count_),
      targetStore);
}

void VoiceEngineTailNode::reset() {
  resetChildren();
  clearTensorList(work_);
  valid_.clear();
  phase_ = 0.0;
  heldF0_ = kInitialF0;
  invalidF0Frames_ = 0;
  wrongSizeFrames_ = 0;
}

bool VoiceEngineTailNode::bindChildren() { return childCount() == 0; }

TensorList& VoiceEngineTailNode::decode(const TensorList& frames, float framePeriod, float sampleRate) {
  const int n = static_cast<int>(frames.size());
  const int width = decodedWidth();
  const int p = count_;
  resizeTensorList(work_, context(), n, width);
  work_.endOfStream = frames.endOfStream;
  valid_.resize(static_cast<std::size_t>(n));
  const float maxF0 = kMaxF0RateFraction * sampleRate;
  for (int i = 0; i < n; ++i) {
    const VectorTensor& in = frames[static_cast<std::size_t>(i)];
    float* out = tensorValues(work_[static_cast<std::size_t>(i)]);
    bool valid = true;
    float f0 = 0.0f;
    // Mode 0 with a single value has no room for f0: such frames cannot be
    // read (the host's bind refuses that layout).
    if (in.size() != p || (mode_ == 0 && p < 2)) {
      // Only the P - 1 leading values are zeroed here; f0, cosine and sine are written below for
      // good and bad frames alike.
      std::fill_n(out, p - 1, 0.0f);
      valid = false;
      ++wrongSizeFrames_;
    } else {
      const float* x = tensorValues(in);
      if (mode_ == 1) {
        std::copy_n(x, p - 1, out);
        f0 = x[p - 1];
      } else {
        // Mode 0 needs P >= 2 (the host's bind checks it): f0 is value 1.
        out[0] = x[0];
        // With P = 4 the input a, f0, b, c becomes a, b, c, f0, cosine, sine.
        std::copy(x + 2, x + p, out + 1);
        f0 = x[1];
      }
      // At 48000 Hz the accepted range is 20 to 21600 Hz, both ends included.
      if (!(std::isfinite(f0) && f0 >= kMinF0 && f0 <= maxF0)) {
        valid = false;
        ++invalidF0Frames_;
      }
    }
    if (valid) {
      heldF0_ = f0;
    } else {
      f0 = heldF0_;
    }
    // A held f0 advances the phase too, so it runs on through invalid frames. The step precedes
    // the output: 100 Hz and a period of 0.0025 s put the first frame after a reset at 0.25
    // cycles, sine 1.
    phase_ += static_cast<double>(f0) * static_cast<double>(framePeriod);
    // Keeping just the fraction stops precision from fading over a long stream.
    phase_ -= std::floor(phase_);
    const double angle = 2.0 * M_PI * phase_;
    out[p - 1] = f0;
    out[p] = static_cast<float>(std::cos(angle));
    out[p + 1] = static_cast<float>(std::sin(angle));
    valid_[static_cast<std::size_t>(i)] = valid ? 1 : 0;
  }
  return work_;
}

std::unique_ptr<GraphNode> makeVoiceEngineTailNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4) && !block.hasExactly(12)) return nullptr;
  const std::uint32_t sizes = block.uint32(0);
  const int first = static_cast<int>(sizes & 0xffffu);
  const int second = static_cast<int>(sizes >> 16);
  if (first == 0 || second == 0) return nullptr;
  int mode = 0;
  int count = 72;
  if (block.length() == 12) {
    const std::uint32_t modeCode = block.uint32(1);
    // Compared while unsigned, so a huge code cannot turn negative in the cast and pass.
    if (modeCode > 1) return nullptr;
    mode = static_cast<int>(modeCode);
    count = block.int32(2);
    if (count < 1 || count > VoiceEngineTailNode::kMaxCount) return nullptr;
  }
  return std::make_unique<VoiceEngineTailNode>(context, first, second, mode, count);
}

}  // namespace morvanta
