#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/AutoregressiveDecoder.h"
#include "engine/modules/DecoderInputMap.h"

namespace morvanta {

class LinearNode;

// A GRU cell written out over two projections, with the gates in the order
// (update, reset, candidate) in both: h-projection p = H h, input x =
// feedback(previous frame) + conditioning(input frame), q = X x;
//   z = sigmoid(p_z + q_z), r = sigmoid(p_r + q_r), n = tanh(r * p_n + q_n)
//   h = z * h + (1 - z) * n
// and the head samples the next frame from h.
//
// Children: the feedback map, the hidden projection (hiddenWidth in,
// 3 x hiddenWidth out), the input projection (3 x hiddenWidth out), the
// conditioning (LinearNode or IdentityNode) and the sampling head
// (hiddenWidth in, frameWidth out).
class GruCellDecoder : public AutoregressiveDecoder {
 public:
  GruCellDecoder(ComputeBackend* context, int frameWidth, int hiddenWidth, std::int32_t initialValue);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  void step(VectorTensor& output, const VectorTensor& input) override;
  void resetState() override;
  SamplerInterface* sampler() const override { return sampler_; }

  int hiddenWidth() const { return hiddenWidth_; }
  const VectorTensor* hidden() const { return hidden_.get(); }

 private:
  int hiddenWidth_;
  DecoderInputMap inputMap_;
  LinearNode* hiddenProjection_ = nullptr;
  LinearNode* inputProjection_ = nullptr;
  SamplerInterface* sampler_ = nullptr;
  std::unique_ptr<VectorTensor> hidden_, x_, projection_;
  std::unique_ptr<VectorTensor> h1_, h2_, h3_, i1_, i2_, i3_;
  std::vector<VectorTensor*> hiddenParts_, inputParts_;
};

// Exactly 12 bytes: frameWidth, hiddenWidth (both 1 .. the width cap), initialValue.
std::unique_ptr<GraphNode> makeGruCellDecoder(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t> blob);

// The word check both GRU decoders share.
bool readGruDecoderWords(const std::uint32_t* words, int length, int& frameWidth, int& hiddenWidth,
                         std::int32_t& initialValue);

}  // namespace morvanta
