#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class AuxiliaryNode;

// The first child of a voice engine host: the timing of the voice's analysis
// frames and the switches of its synthesis. It computes nothing.
//
// Fields: the analysis mode (0 or 1, passed on to the host unread by the
// engine's step), the sample rate in Hz, the frame period in seconds and an
// option word whose bit 0 runs the neural filter stage on the mixed output.
// The hop, round(rate x period), lies in 16 ... 2048 samples. An optional
// child carries the source parameters: an AuxiliaryNode, such as the
// glottal shape table.
class AnalysisFrontNode : public GraphNode {
 public:
  static constexpr std::int32_t kMinSampleRate = 8000;
  static constexpr std::int32_t kMaxSampleRate = 192000;
  static constexpr std::int32_t kMinFrameSize = 16;
  static constexpr std::int32_t kMaxFrameSize = 2048;
  static constexpr std::uint32_t kRunFilterStage = 1u;

  AnalysisFrontNode(ComputeBackend* context, std::int32_t mode, std::int32_t sampleRate, float framePeriod,
                    std::uint32_t options);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // No child, or one AuxiliaryNode.
  bool bindChildren() override;

  std::int32_t mode() const { return mode_; }
  std::int32_t sampleRate() const { return sampleRate_; }
  float framePeriod() const { return framePeriod_; }
  std::uint32_t options() const { return options_; }
  bool runsFilterStage() const { return (options_ & kRunFilterStage) != 0; }
  // The source-parameter child, or null.
  AuxiliaryNode* sourceParams() const { return sourceParams_; }

 private:
  std::int32_t mode_;
  std::int32_t sampleRate_;
  float framePeriod_;
  std::uint32_t options_;
  AuxiliaryNode* sourceParams_ = nullptr;
};

// Factory: exactly 16 bytes {mode, sample rate, frame period, options}.
std::unique_ptr<GraphNode> makeAnalysisFrontNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t> blob);

}  // namespace morvanta
