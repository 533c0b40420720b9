#pragma once

#include <memory>
#include <vector>

#include "engine/voice/FrameRing.h"
#include "engine/voice/SpectralNode.h"

namespace morvanta {

class NodeRegistry;

// A time-varying FIR filter of `tapCount` taps predicted per frame by its one
// child layer. Each audio frame is convolved causally with the taps of its
// own frame fading out and of the next frame fading in (firCrossfadeBlock);
// the convolution tails carry into the following frames through the
// history. Output frame m is audio frame m filtered, and leaves once tap
// frame m + 1 exists. Any hop of at least 16 works; hop 240 with taps in
// multiples of 128 takes the vectorised routine.
class FirFilterNode final : public SpectralNode {
 public:
  FirFilterNode(ComputeBackend* context, int firstParameter, int tapCount);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // Clears the queues, and the history once prepared.
  void reset() override;
  // Exactly one LayerNode child with a stride of 1/1.
  bool bindChildren() override;
  void pushFeatures(TensorList& features) override;
  void pushAudio(BufferList& out, BufferList& audio) override;
  void prepare(std::shared_ptr<BufferPool> hopPool, int hop) override;

  int tapCount() const { return tapCount_; }
  std::size_t queuedTapFrames() const { return taps_.size(); }
  const std::vector<float>& history() const { return history_; }

 private:
  LayerNode* tapLayer_ = nullptr;
  TensorList tapOutput_;
  FrameRing taps_;
  std::vector<float> history_;
  int tapCount_;
  bool firstAudio_ = true;
};

// Parameter block: exactly 4 bytes, two little-endian unsigned 16-bit
// values: the first parameter (non-zero, kept) and tapCount (1 ... 4096).
// Child: the tap layer.
void registerFirFilterNode(NodeRegistry& registry);

}  // namespace morvanta
