/*
 * Builds a decoder step's input from the previous frame and the current one. bind() settles the
 * kinds of both children once, and compute() then chooses by null pointers: no embedding_ means
 * linear feedback, no conditioning_ means the frame itself is added. A successful bind() must come
 * before compute().
 */
#include "engine/modules/DecoderInputMap.h"

#include "engine/modules/ActivationNodes.h"
#include "engine/modules/EmbeddingListModule.h"
#include "engine/modules/LinearNode.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

bool DecoderInputMap::bind(GraphNode* feedback, GraphNode* conditioning, int frameWidth, int inputWidth) {
  embedding_ = nullptr;
  feedback_ = conditioning_ = nullptr;
  auto* embedding = dynamic_cast<EmbeddingListModule*>(feedback);
  auto* linear = dynamic_cast<LinearNode*>(feedback);
  if (embedding != nullptr) {
    // The embedding may read fewer values than the previous frame holds, whereas a linear map must
    // match its width exactly.
    if (embedding->outputWidth() != inputWidth || embedding->inputWidth() > frameWidth) return false;
  } else if (linear != nullptr) {
    if (linear->inputSize() != frameWidth || linear->outputSize() != inputWidth) return false;
  } else {
    return false;
  }
  auto* projection = dynamic_cast<LinearNode*>(conditioning);
  if (projection != nullptr) {
    if (projection->outputSize() != inputWidth) return false;
  } else if (dynamic_cast<IdentityNode*>(conditioning) == nullptr) {
    return false;
  }
  // Stored after both children have passed, so a failed bind leaves all three pointers null.
  embedding_ = embedding;
  feedback_ = linear;
  conditioning_ = projection;
  return true;
}

void DecoderInputMap::compute(VectorTensor& input, const VectorTensor& previous, const VectorTensor& frame) const {
  if (embedding_ != nullptr)
    embedding_->lookup(input, previous);
  else
    feedback_->applyOne(input, previous, false);
  // The feedback has overwritten input by now, so the conditioning must add to it; swapping the
  // two would lose the conditioning.
  if (conditioning_ != nullptr) {
    conditioning_->applyOne(input, frame, true);
  } else {
    // bind() has no width to compare for an IdentityNode, so the frame is checked here.
    ENGINE_CHECK(frame.size() == input.size(), "frame width does not fit the decoder");
    frame.combineInto(input);
  }
}

}  // namespace morvanta
