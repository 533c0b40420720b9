#pragma once

namespace morvanta {

class EmbeddingListModule;
class GraphNode;
class LinearNode;
class VectorTensor;

// The input of a GRU decoder's step: the feedback map of the previous frame
// (an EmbeddingListModule lookup or a LinearNode) plus the conditioning of
// the input frame (a LinearNode, or an IdentityNode that adds the frame
// itself).
class DecoderInputMap {
 public:
  // Takes the two children; false unless they are of those kinds and fit a
  // previous frame of frameWidth values and an input of inputWidth values.
  bool bind(GraphNode* feedback, GraphNode* conditioning, int frameWidth, int inputWidth);
  // input = feedback(previous) + conditioning(frame).
  void compute(VectorTensor& input, const VectorTensor& previous, const VectorTensor& frame) const;

 private:
  EmbeddingListModule* embedding_ = nullptr;
  LinearNode* feedback_ = nullptr;
  LinearNode* conditioning_ = nullptr;
};

}  // namespace morvanta
