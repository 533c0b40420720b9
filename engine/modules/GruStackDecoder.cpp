/*
 * Decodes without sampling: the last output frame passes through a feedback network, joins the
 * input frame, drives a stack of GRU cells, and the last cell's state passes through an output
 * network to give the new frame. Binding allocates the joined vector and one state per cell, so a
 * reset only has to clear them. step() and stepWithState() share one path.
 */
#include "engine/modules/GruStackDecoder.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/GruNode.h"
#include "engine/modules/GruStackModule.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

GruStackDecoder::GruStackDecoder(ComputeBackend* context, std::int32_t inputWidth, int frameWidth,
                                 std::int32_t keptWord, int feedbackWidth)
    : AutoregressiveDecoder(context, frameWidth, inputWidth, 0), keptWord_(keptWord), feedbackWidth_(feedbackWidth) {}

std::unique_ptr<GraphNode> GruStackDecoder::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<GruStackDecoder>(cloneContext(targetStore), inputWidth(), frameWidth(), keptWord_,
                                                       feedbackWidth_),
                     targetStore);
}

bool GruStackDecoder::bindChildren() {
  bound_ = false;
  stack_ = nullptr;
  feedback_ = outputNetwork_ = nullptr;
  if (children.size() != 3) return false;
  auto* stack = dynamic_cast<GruStackModule*>(child(0));
  auto* feedback = dynamic_cast<LayerNode*>(child(1));
  auto* output = dynamic_cast<LayerNode*>(child(2));
  if (stack == nullptr || feedback == nullptr || output == nullptr) return false;
  // The stack reads both parts as one vector: an input width of 80 and a feedback width of 16 need
  // a stack input of 96.
  if (stack->layers().empty() || stack->inputSize() != inputWidth() + feedbackWidth_) return false;
  if (!emitsFramePerFrame(*feedback) || !emitsFramePerFrame(*output)) return false;
  const int feedbackOut = knownOutputWidth(feedback);
  const int outputOut = knownOutputWidth(output);
  // A negative width means it is not known yet; such a network is accepted here and its frames are
  // checked during each step.
  if ((feedbackOut >= 0 && feedbackOut != feedbackWidth_) || (outputOut >= 0 && outputOut != frameWidth()))
    return false;
  stack_ = stack;
  feedback_ = feedback;
  outputNetwork_ = output;
  concat_ = context()->createVector(inputWidth() + feedbackWidth_, true);
  states_.clear();
  stateList_.clear();
  for (const GruNode* layer : stack_->layers()) {
    states_.push_back(context()->createVector(layer->hiddenSize(), true));
    // The raw pointers stay valid while states_ grows, because the vectors themselves do not move.
    // Both lists must be rebuilt together.
    stateList_.push_back(states_.back().get());
  }
  bound_ = true;
  reset();
  return true;
}

void GruStackDecoder::resetState() {
  clearTensorList(feedbackFrames_);
  clearTensorList(outputFrames_);
  for (auto& state : states_) state->zero();
}

int GruStackDecoder::stateWidth() const { return states_.empty() ? 0 : states_.back()->size(); }

void GruStackDecoder::step(VectorTensor& output, const VectorTensor& input) { stepWithState(nullptr, output, input); }

void GruStackDecoder::stepWithState(VectorTensor* state, VectorTensor& output, const VectorTensor& input) {
  ENGINE_CHECK(bound_, "decoder used before a successful bind");
  const int n = inputWidth();
  ENGINE_CHECK(input.size() == n, "frame width does not fit the decoder");
  // Feedback is computed from the previous frame before anything below replaces it.
  const VectorTensor* feedback = stepOneFrame(*feedback_, feedbackFrames_, previous());
  for (int j = 0; j < n; ++j) concat_->set(j, input.get(j));
  if (feedback != nullptr) {
    ENGINE_CHECK(feedback->size() == feedbackWidth_, "feedback network width does not fit the decoder");
    // Feedback follows the input values: with n = 2 and a feedback width of 3, it fills places 2
    // to 4.
    for (int j = 0; j < feedbackWidth_; ++j) concat_->set(n + j, feedback->get(j));
  } else {
    // Without a feedback frame the places are cleared, since concat_ still holds the values of the
    // step before.
    for (int j = 0; j < feedbackWidth_; ++j) concat_->set(n + j, 0.0f);
  }
  stack_->stepAll(*concat_, stateList_);
  VectorTensor& last = *states_.back();
  const VectorTensor* frame = stepOneFrame(*outputNetwork_, outputFrames_, last);
  // The caller gets the last cell's state even when the output network gives no frame.
  if (state != nullptr) last.copyTo(*state);
  if (frame != nullptr) {
    ENGINE_CHECK(frame->size() == frameWidth(), "output network width does not fit the decoder");
    frame->copyTo(output);
    frame->copyTo(previous());
  } else {
    // With no frame, the output is zero and so is the next step's feedback source, while the cell
    // states keep their progress.
    output.zero();
    previous().zero();
  }
}

std::unique_ptr<GraphNode> makeGruStackDecoder(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(16)) return nullptr;
  const std::int32_t input = block.int32(0);
  const std::int32_t frame = block.int32(1);
  const std::int32_t feedback = block.int32(3);
  // Words 0, 1 and 3 are widths and are range checked; word 2 is passed on unchecked. A feedback
  // width of 0 is allowed and leaves the stack with the input frame alone.
  if (input < 0 || input > limits::kMaxWidth) return nullptr;
  if (frame < 1 || frame > limits::kMaxWidth || feedback < 0 || feedback > limits::kMaxWidth) return nullptr;
  return std::make_unique<GruStackDecoder>(context, input, frame, block.int32(2), feedback);
}

}  // namespace morvanta
