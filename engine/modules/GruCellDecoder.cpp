/*
 * Runs a GRU cell from two linear projections and feeds each sampled frame back into the next
 * step. bindChildren() checks the widths and stores the typed children, resetState() allocates or
 * clears the vectors, and step() works in those vectors without allocating its own. The sampled
 * frame lives in previous(), which links one step to the next.
 */
#include "engine/modules/GruCellDecoder.h"

#include "engine/modules/Limits.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/SamplerInterfaces.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

GruCellDecoder::GruCellDecoder(ComputeBackend* context, int frameWidth, int hiddenWidth, std::int32_t initialValue)
    : AutoregressiveDecoder(context, frameWidth, 0, initialValue), hiddenWidth_(hiddenWidth) {}

std::unique_ptr<GraphNode> GruCellDecoder::clone(ParameterStore* targetStore) const {
  return finishClone(
      std::make_unique<GruCellDecoder>(cloneContext(targetStore), frameWidth(), hiddenWidth_, initialValue()),
      targetStore);
}

// The member pointers are stored only after every check has passed, so a failed bind leaves them
// null and bound_ false. Both projections must put out three gates' worth of values: a hidden
// width of 4 needs 12.
bool GruCellDecoder::bindChildren() {
  bound_ = false;
  hiddenProjection_ = inputProjection_ = nullptr;
  sampler_ = nullptr;
  if (children.size() != 5) return false;
  auto* hiddenProjection = dynamic_cast<LinearNode*>(child(1));
  auto* inputProjection = dynamic_cast<LinearNode*>(child(2));
  auto* sampler = dynamic_cast<SamplerInterface*>(child(4));
  if (hiddenProjection == nullptr || inputProjection == nullptr || sampler == nullptr) return false;
  const int gates = 3 * hiddenWidth_;
  if (hiddenProjection->inputSize() != hiddenWidth_ || hiddenProjection->outputSize() != gates) return false;
  if (inputProjection->outputSize() != gates || inputProjection->inputSize() < 1) return false;
  if (!inputMap_.bind(child(0), child(3), frameWidth(), inputProjection->inputSize())) return false;
  if (sampler->inputSize() != hiddenWidth_ || sampler->outputSize() != frameWidth()) return false;
  hiddenProjection_ = hiddenProjection;
  inputProjection_ = inputProjection;
  sampler_ = sampler;
  // An empty hidden_ makes resetState() allocate again, so vectors sized for earlier children are
  // not reused. It reads inputProjection_, which therefore has to be set first.
  hidden_.reset();
  bound_ = true;
  reset();
  return true;
}

void GruCellDecoder::resetState() {
  // Clearing the state is enough here: step() overwrites the other vectors before it reads them.
  if (hidden_) {
    hidden_->zero();
    return;
  }
  ComputeBackend* backend = context();
  hidden_ = backend->createVector(hiddenWidth_, true);
  projection_ = backend->createVector(3 * hiddenWidth_, true);
  x_ = backend->createVector(inputProjection_->inputSize(), true);
  for (auto* part : {&h1_, &h2_, &h3_, &i1_, &i2_, &i3_}) *part = backend->createVector(hiddenWidth_, true);
  hiddenParts_ = {h1_.get(), h2_.get(), h3_.get()};
  inputParts_ = {i1_.get(), i2_.get(), i3_.get()};
}

void GruCellDecoder::step(VectorTensor& output, const VectorTensor& input) {
  ENGINE_CHECK(bound_, "decoder used before a successful bind");
  hiddenProjection_->applyOne(*projection_, *hidden_, false);
  // The split has to come before the second projection, which reuses projection_ as its target.
  projection_->splitInto(hiddenParts_);
  inputMap_.compute(*x_, previous(), input);
  inputProjection_->applyOne(*projection_, *x_, false);
  projection_->splitInto(inputParts_);
  VectorTensor& z = *h1_;
  VectorTensor& r = *h2_;
  VectorTensor& n = *h3_;
  i1_->combineInto(z);
  i2_->combineInto(r);
  z.logisticSigmoid(z);
  r.logisticSigmoid(r);
  // The reset gate scales only the hidden part of the candidate, so the input part is added
  // afterwards.
  r.combineInto2(n);
  i3_->combineInto(n);
  n.hyperbolicTangent(n);
  // The old state is scaled before z is turned into 1 - z in place. With z = 0.25, h = 0.8 and n =
  // -0.4, h becomes 0.2, n becomes 0.75 * -0.4 = -0.3, and the new h is -0.1.
  z.combineInto2(*hidden_);
  z.complementTo(z);
  z.combineInto2(n);
  n.combineInto(*hidden_);
  // Sampling into previous() makes this frame the next step's feedback, so the input map above
  // must already have read the old one.
  sampler_->sample(previous(), *hidden_);
  previous().copyTo(output);
}

bool readGruDecoderWords(const std::uint32_t* words, int length, int& frameWidth, int& hiddenWidth,
                         std::int32_t& initialValue) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(12)) return false;
  frameWidth = block.int32(0);
  hiddenWidth = block.int32(1);
  initialValue = block.int32(2);
  // The hidden width stops at a third of the cap because the projections are three times as wide.
  // The outputs are already written when this answers false.
  return frameWidth >= 1 && frameWidth <= limits::kMaxWidth && hiddenWidth >= 1 && hiddenWidth <= limits::kMaxWidth / 3;
}

std::unique_ptr<GraphNode> makeGruCellDecoder(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t>) {
  int frame = 0, hidden = 0;
  std::int32_t initial = 0;
  if (!readGruDecoderWords(words, length, frame, hidden, initial)) return nullptr;
  return std::make_unique<GruCellDecoder>(context, frame, hidden, initial);
}

}  // namespace morvanta
