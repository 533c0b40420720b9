/*
 * Decodes frames with a GruNode as the cell: the previous frame and the input are mapped to x, the
 * cell advances the state, and the sampler draws the next frame from it. The recurrent state
 * belongs to this decoder and is handed to the cell at each step. A successful bind must come
 * before any step.
 */
#include "engine/modules/GruNodeDecoder.h"

#include "engine/modules/GruCellDecoder.h"
#include "engine/modules/GruNode.h"
#include "engine/modules/SamplerInterfaces.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

GruNodeDecoder::GruNodeDecoder(ComputeBackend* context, int frameWidth, int hiddenWidth, std::int32_t initialValue)
    : AutoregressiveDecoder(context, frameWidth, 0, initialValue), hiddenWidth_(hiddenWidth) {}

std::unique_ptr<GraphNode> GruNodeDecoder::clone(ParameterStore* targetStore) const {
  return finishClone(
      std::make_unique<GruNodeDecoder>(cloneContext(targetStore), frameWidth(), hiddenWidth_, initialValue()),
      targetStore);
}

bool GruNodeDecoder::bindChildren() {
  bound_ = false;
  sampler_ = nullptr;
  cell_ = nullptr;
  if (children.size() != 4) return false;
  auto* sampler = dynamic_cast<SamplerInterface*>(child(2));
  auto* cell = dynamic_cast<GruNode*>(child(3));
  if (sampler == nullptr || cell == nullptr) return false;
  // A GruNode reports 0 for both sizes until it is bound, so an unbound cell is turned away here.
  if (cell->hiddenSize() != hiddenWidth_ || cell->inputSize() < 1) return false;
  if (!inputMap_.bind(child(0), child(1), frameWidth(), cell->inputSize())) return false;
  if (sampler->inputSize() != hiddenWidth_ || sampler->outputSize() != frameWidth()) return false;
  sampler_ = sampler;
  cell_ = cell;
  // Dropping the old state makes resetState() allocate vectors that fit the newly bound cell.
  hidden_.reset();
  bound_ = true;
  reset();
  return true;
}

void GruNodeDecoder::resetState() {
  if (hidden_) {
    hidden_->zero();
    return;
  }
  hidden_ = context()->createVector(hiddenWidth_, true);
  x_ = context()->createVector(cell_->inputSize(), true);
}

void GruNodeDecoder::step(VectorTensor& output, const VectorTensor& input) {
  ENGINE_CHECK(bound_, "decoder used before a successful bind");
  inputMap_.compute(*x_, previous(), input);
  // Updates hidden_ in place; the cell's own state is not touched.
  cell_->step(*hidden_, *x_);
  sampler_->sample(previous(), *hidden_);
  previous().copyTo(output);
}

std::unique_ptr<GraphNode> makeGruNodeDecoder(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t>) {
  int frame = 0, hidden = 0;
  std::int32_t initial = 0;
  // Shares the word check with GruCellDecoder, so the hidden width is held to a third of the cap
  // here too.
  if (!readGruDecoderWords(words, length, frame, hidden, initial)) return nullptr;
  return std::make_unique<GruNodeDecoder>(context, frame, hidden, initial);
}

}  // namespace morvanta
