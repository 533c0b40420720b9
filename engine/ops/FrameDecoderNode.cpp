/*
 * Holds what frame decoders have in common: their four parameters, the end-of-stream flag and the
 * joining of two inputs into one tensor per frame. join copies the stored flag into the joined
 * list, so a decoder must update the flag before it joins.
 */
#include "engine/ops/FrameDecoderNode.h"

#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

FrameDecoderNode::FrameDecoderNode(ComputeBackend* context, const std::uint32_t (&parameters)[4])
    : GraphNode(context), parameters_{parameters[0], parameters[1], parameters[2], parameters[3]} {}

void FrameDecoderNode::reset() {
  resetChildren();
  lastEndOfStream_ = false;
}

void FrameDecoderNode::join(TensorList& joined, const TensorList& heads, int headCount, const TensorList& second,
                            int width) {
  const int p4 = static_cast<int>(parameters_[3]);
  const std::size_t count = heads.size();
  resizeTensorList(joined, context(), static_cast<int>(count), width);
  joined.endOfStream = lastEndOfStream_;
  for (std::size_t j = 0; j < count; ++j) {
    VectorTensor& out = joined[j];
    // Zeroing first means that values missing from a short frame read as zero.
    out.zero();
    const int head = headCount >= 0 ? headCount : heads[j].size();
    // With width 10, headCount 6 and P4 = 4, head values fill 0 to 5 and second values 6 to 9. A
    // head wider than the tensor is cut to fit and counted.
    bool complete = head <= width && copyElements(out, 0, heads[j], 0, head < width ? head : width);
    // The second copy stands before && so that it runs even when the head was incomplete.
    if (j < second.size())
      complete = copyElements(out, head, second[j], 0, p4) && complete;
    else
      complete = false;
    if (!complete) ++mismatches_;
  }
}

bool readDecoderParameters(const std::uint32_t* words, int length, std::uint32_t (&parameters)[4]) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(8)) return false;
  for (int i = 0; i < 4; ++i) {
    // The array may be partly overwritten when this fails, so use it only after a true result.
    parameters[i] = halfWord(block, i);
    if (parameters[i] == 0 || parameters[i] > static_cast<std::uint32_t>(limits::kMaxVoiceModelSize)) return false;
  }
  return true;
}

}  // namespace morvanta
