#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

// Cuts a stream of samples, delivered in blocks of any length, into frames
// of frameLength samples `dilation` apart, one frame every `hop` samples,
// with zero padding before the first and after the last sample. Any split
// of the stream into blocks gives the same frames.
//
// Lead padding: leadOption zeros, inserted once per stream (on the first
// step after construction or reset, even an empty one). Tail padding at the
// end of the stream (also once): tailMode zeros when tailMode >= 0; -4097
// pads the stream to max(1, ceil(total / hop)) frames; -4096 pads just
// enough that the last frame reaches the last sample; other negative modes
// add none. With noPadding set the counts are computed but no zeros are
// inserted.
class FrameSplitter : public GraphNode {
 public:
  static constexpr int kPadToWholeHops = -4097;
  static constexpr int kPadToLastSample = -4096;

  // The configuration must be valid (see isValid); callers check first.
  FrameSplitter(ComputeBackend* context, int frameLength, int hop, int dilation, int leadOption, int tailMode,
                bool noPadding);
  // frameLength >= 1, dilation >= 1, 1 <= hop <= span, leadOption in
  // 0 .. 2^20 and tailMode at most 2^20.
  static bool isValid(int frameLength, int hop, int dilation, int leadOption, int tailMode);
  // A splitter, or null for an invalid configuration.
  static std::unique_ptr<FrameSplitter> create(ComputeBackend* context, int frameLength, int hop, int dilation,
                                               int leadOption, int tailMode, bool noPadding);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // A new stream: the buffered samples and the counters are cleared.
  void reset() override;

  // Consumes `count` samples and appends every frame that they complete to
  // `frames`, frameLength floats each. `frames` is never cleared here.
  void step(std::vector<float>& frames, const float* data, int count, bool endOfStream);

  int frameLength() const { return frameLength_; }
  int hop() const { return hop_; }
  int span() const { return (frameLength_ - 1) * dilation_ + 1; }
  int leadPadding() const { return leadPadding_; }
  long long tailPadding() const { return tailPadding_; }
  // Samples currently buffered (including padding not yet released).
  std::size_t buffered() const { return samples_.size() - head_; }

 private:
  void dropFront(std::size_t count);
  void appendZeros(std::size_t count);
  void append(const float* data, std::size_t count);
  long long computeTailPadding() const;

  // The buffered samples are samples_[head_ ...]; the consumed front is
  // compacted away only when room is needed, so a steady stream reuses the
  // same storage.
  std::vector<float> samples_;
  std::size_t head_ = 0;
  long long received_ = 0;
  int leadPadding_ = 0;
  long long tailPadding_ = 0;
  long long pendingSkip_ = 0;
  bool started_ = false;
  bool ended_ = false;

  int frameLength_;
  int dilation_;
  int leadOption_;
  int tailMode_;
  int hop_;
  bool noPadding_;
};

}  // namespace morvanta
