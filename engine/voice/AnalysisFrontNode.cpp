/*
 * Holds the validated timing and option settings of a voice's analysis and does no signal work
 * itself. The factory turns a parameter block into a node, or returns null when a value is out of
 * range; the constructor stores what it is given unchecked. Binding then looks up the optional
 * child with the source parameters, which stays null until that succeeds.
 */
#include "engine/voice/AnalysisFrontNode.h"

#include <cmath>

#include "engine/modules/AuxiliaryNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/voice/FrameTiming.h"

namespace morvanta {

AnalysisFrontNode::AnalysisFrontNode(ComputeBackend* context, std::int32_t mode, std::int32_t sampleRate,
                                     float framePeriod, std::uint32_t options)
    : GraphNode(context), mode_(mode), sampleRate_(sampleRate), framePeriod_(framePeriod), options_(options) {}

std::unique_ptr<GraphNode> AnalysisFrontNode::clone(ParameterStore* targetStore) const {
  return finishClone(
      std::make_unique<AnalysisFrontNode>(cloneContext(targetStore), mode_, sampleRate_, framePeriod_, options_),
      targetStore);
}

bool AnalysisFrontNode::bindChildren() {
  // Cleared first so that a childless or failed bind leaves no pointer from an earlier one.
  sourceParams_ = nullptr;
  if (childCount() == 0) return true;
  if (childCount() != 1) return false;
  sourceParams_ = dynamic_cast<AuxiliaryNode*>(child(0));
  return sourceParams_ != nullptr;
}

std::unique_ptr<GraphNode> makeAnalysisFrontNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(16)) return nullptr;
  const std::int32_t mode = block.int32(0);
  const std::int32_t rate = block.int32(1);
  const float period = block.float32(2);
  const std::uint32_t options = block.uint32(3);
  if (mode != 0 && mode != 1) return nullptr;
  if (rate < AnalysisFrontNode::kMinSampleRate || rate > AnalysisFrontNode::kMaxSampleRate) return nullptr;
  if (!std::isfinite(period) || !(period > 0.0f)) return nullptr;
  if ((options & ~AnalysisFrontNode::kRunFilterStage) != 0) return nullptr;
  // A valid rate and a positive period can still give an unusable hop: at 48000 Hz a period of
  // 0.005 s is 240 samples, while 0.0001 s gives about 5 and is refused.
  const std::int32_t frameSize = frameSizeFor(rate, period);
  if (frameSize < AnalysisFrontNode::kMinFrameSize || frameSize > AnalysisFrontNode::kMaxFrameSize) return nullptr;
  return std::make_unique<AnalysisFrontNode>(context, mode, rate, period, options);
}

}  // namespace morvanta
