#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"

namespace morvanta {

class RecurrentLayer;

// The last stage of a frame synthesizer: joins each frame's feature vector
// with a second per-frame vector, runs conditioned recurrent layers over the
// stream and produces output frames through an output layer.
//
// Both concrete decoders carry four unsigned 16-bit parameters P1 … P4, all
// non-zero (8 bytes). P4 is the number of values taken from each second-input
// frame; PrenetDecoderNode also takes P3 values of each pre-layer frame.
// Frames shorter than those counts read as zeros (counted), and nothing is
// written past a tensor.
class FrameDecoderNode : public GraphNode {
 public:
  FrameDecoderNode(ComputeBackend* context, const std::uint32_t (&parameters)[4]);

  void reset() override;

  // output: the decoded frames; frames: one feature tensor per frame;
  // recurrentInput: the main input of the first recurrent layer; second:
  // one tensor per frame, of which the first P4 values are joined.
  virtual void process(TensorList& output, TensorList& frames, TensorList& recurrentInput, TensorList& second) = 0;

  // The conditioning width the first recurrent layer must have.
  virtual int requiredConditioningWidth(int frameWidth) const = 0;
  // The first recurrent layer's conditioning width (after a bind).
  virtual int conditioningWidth() const = 0;

  std::uint32_t parameter(int index) const { return parameters_[index]; }
  bool lastEndOfStream() const { return lastEndOfStream_; }
  long long shapeMismatches() const { return mismatches_; }

 protected:
  // Makes `joined` hold heads.size() tensors of `width` values: the first
  // `headCount` values of head frame j (all of them when headCount < 0),
  // then the first P4 values of second j, then zeros.
  void join(TensorList& joined, const TensorList& heads, int headCount, const TensorList& second, int width);

  std::uint32_t parameters_[4];
  bool lastEndOfStream_ = false;
  long long mismatches_ = 0;
};

// Reads the four non-zero 16-bit parameters of a decoder block; false unless
// the block is exactly 8 bytes of them.
bool readDecoderParameters(const std::uint32_t* words, int length, std::uint32_t (&parameters)[4]);

}  // namespace morvanta
