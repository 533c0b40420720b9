#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/AutoregressiveDecoder.h"
#include "engine/modules/DecoderInputMap.h"

namespace morvanta {

class GruNode;

// A decoder on a GruNode cell: x = feedback(previous frame) +
// conditioning(input frame), h = GRU(h, x), and the head samples the next
// frame from h. Children: the feedback map, the conditioning (LinearNode or
// IdentityNode), the sampling head (hiddenWidth in, frameWidth out) and the
// GruNode (hiddenWidth state).
class GruNodeDecoder : public AutoregressiveDecoder {
 public:
  GruNodeDecoder(ComputeBackend* context, int frameWidth, int hiddenWidth, std::int32_t initialValue);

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
  SamplerInterface* sampler_ = nullptr;
  GruNode* cell_ = nullptr;
  std::unique_ptr<VectorTensor> hidden_, x_;
};

// Exactly 12 bytes: frameWidth, hiddenWidth, initialValue (as GruCellDecoder).
std::unique_ptr<GraphNode> makeGruNodeDecoder(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t> blob);

}  // namespace morvanta
