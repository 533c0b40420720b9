/*
 * Synthesises a glottal pulse train sample by sample from a shape table. render turns frames into
 * f0, shape and voicing triples, interpolates them to the synthesis rate, and makeRecords advances
 * the phase and writes a public record and a private queue entry for each sample. The callback may
 * alter or delay the records; those it returns are paired in order with the waiting entries,
 * sounded, decimated when oversampled, and cut into blocks of one hop. What is not yet used up
 * stays in the member lists for the next render, so lists that run in parallel must be shortened
 * together.
 */
#include "engine/voice/LfGlottalSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/tensor/EngineCheck.h"
#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/LfPulse.h"

namespace morvanta {
namespace {

constexpr int kChannels = 3;  // f0, shape, voicing
constexpr int kOversampling = 4;
constexpr int kOversampledRate = 48000;
constexpr int kMinOversampledHop = 240;

bool usableF0(float f0) { return std::isfinite(f0) && f0 > 0.0f; }

// Times a pulse can be made from (see GlottalParamsNode).
bool validTimes(float te, float tp, float ta) {
  return tp > 0.0f && tp < te && te < std::fmin(1.0f, 2.0f * tp) && ta > 0.0f && ta < 1.0f - te;
}

double fraction(double x) { return x - std::floor(x); }

// A hop of 240 at 48000 Hz is synthesised four times oversampled; the same hop at 24000 Hz, or a
// hop of 120 at 48000 Hz, is not.
int oversamplingFor(int hop, int rate) {
  return hop >= kMinOversampledHop && rate == kOversampledRate ? kOversampling : 1;
}

template <typename T>
void dropFront(std::vector<T>& list, std::size_t count) {
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

void copyPulseParams(std::vector<GlottalPulseParams>& sounded, const GlottalPulseParams* pulses, int count,
                     bool ended) {
  sounded.insert(sounded.end(), pulses, pulses + count);
}

bool LfGlottalSource::printsDiagnostics() {
#ifdef ENGINE_LF_DIAGNOSTICS
  return true;
#else
  return false;
#endif
}

LfGlottalSource::LfGlottalSource(ComputeBackend* context, const GlottalParamsNode* params,
                                 std::shared_ptr<BufferPool> pool, int hop, int rate, float gain)
    : context_(context),
      params_(params),
      pool_(std::move(pool)),
      hop_(hop),
      rate_(rate),
      gain_(gain),
      os_(oversamplingFor(hop, rate)),
      interpolator_(kChannels, hop * oversamplingFor(hop, rate)),
      callback_(copyPulseParams) {
  // appendFrameFloats reads the first and last key without a test, so an empty table cannot be
  // allowed.
  ENGINE_CHECK(params_ != nullptr && params_->rowCount() >= 1 && params_->table() != nullptr,
               "LfGlottalSource: the shape table needs at least one row");
  ENGINE_CHECK(pool_ != nullptr, "LfGlottalSource: a pool is required");
  ENGINE_CHECK(hop_ >= 1 && rate_ >= 1, "LfGlottalSource: hop and rate must be positive");
  // The view points into the node's own table, which must therefore stay alive and in place as
  // long as this source is used.
  table_ = params_->view();
  period_ = params_->referencePeriod();
  if (os_ > 1) decimator_ = std::make_unique<ZeroPhaseDecimator>(4 * hop_);
}

void LfGlottalSource::setPulseCallback(PulseCallback callback) {
  // An empty callback restores the default, so render can call callback_ without testing it.
  callback_ = callback ? std::move(callback) : PulseCallback(copyPulseParams);
}

// The callback, the diagnostics and the cached normaliser carry over to the next stream.
void LfGlottalSource::reset() {
  pulseIndex_ = 0;
  phase_ = 0.0;
  fresh_ = true;
  ended_ = false;
  // This pitch drives the phase when a stream opens with frames that have no usable f0.
  lastValidF0_ = 100.0f;
  interpolator_.reset();
  if (decimator_) decimator_->reset();
  // Nothing of the previous stream may sound in the next one.
  frameFloats_.clear();
  triples_.clear();
  queue_.clear();
  pulses_.clear();
  sounded_.clear();
  synthesis_.clear();
  samplePhases_.clear();
  filtered_.clear();
  outputSamples_.clear();
  outputPhases_.clear();
}

void LfGlottalSource::appendFrameFloats(const ExcitationFrameList& frames) {
  const float firstKey = table_.keys[0], lastKey = table_.keys[table_.count - 1];
  frameFloats_.clear();
  for (const ExcitationFrame& frame : frames.frames) {
    float f0 = frame.f0;
    float voicing = frame.voiced != 0 ? 1.0f : 0.0f;
    if (usableF0(f0)) {
      lastValidF0_ = f0;
    } else {
      // Unvoiced at the last good pitch, so that the phase runs on smoothly.
      f0 = lastValidF0_;
      voicing = 0.0f;
      // Counts frames with an unusable f0, not those that are merely marked unvoiced.
      ++diagnostics_.unvoicedFrames;
    }
    // Keys outside the table take its end rows and a NaN key the middle row;
    // clamping here keeps the interpolation between frames finite.
    float shape = frame.shape;
    shape = std::isnan(shape) ? table_.keys[table_.count / 2] : std::fmin(std::fmax(shape, firstKey), lastKey);
    frameFloats_.push_back(f0);
    frameFloats_.push_back(shape);
    frameFloats_.push_back(voicing);
  }
}

void LfGlottalSource::makeRecords() {
  const int rate = os_ * rate_;
  const double r = static_cast<double>(rate);
  pulses_.clear();
  sounded_.clear();
  const std::size_t samples = triples_.size() / kChannels;
  for (std::size_t i = 0; i < samples; ++i) {
    const float f0 = triples_[kChannels * i];
    const float shape = triples_[kChannels * i + 1];
    const float voicing = triples_[kChannels * i + 2];
    if (fresh_) {
      // The start is chosen so that the first sample, after its own step below, lies one output
      // sample into the period at either rate. With 120 Hz and r = 192000 it starts at 3 steps and
      // sounds at 4 x 120 / 192000 = 0.0025, the same as 120 / 48000.
      phase_ = os_ < 2 ? 0.0 : fraction((os_ - 1) * static_cast<double>(f0) / r);
      fresh_ = false;
    }
    const double next = fraction(static_cast<double>(f0) / r + phase_);
    // A wrap shows as a large drop, for example from 0.998 to 0.001, and starts the next pulse.
    if (next - phase_ < -0.5) ++pulseIndex_;
    phase_ = next;
    // The phase as a float stays inside the period.
    float phase = static_cast<float>(phase_);
    // A double just below 1 can round up to 1.0f, which would lie outside the period.
    if (phase >= 1.0f) phase = std::nextafter(1.0f, 0.0f);

    const LfShapeValues v = lookupShape(table_, shape);
    ParamEntry entry{pulseIndex_, f0, voicing, phase, v.te, v.tp, v.ta, std::exp(v.lnEpsilon), std::exp(v.lnAlpha)};
    // The entry keeps the table's rates for this sample. It may wait over several renders if the
    // callback holds records back, while pulses_ is rebuilt in each one.
    queue_.push_back(entry);
    GlottalPulseParams record;
    record.pulseIndex = pulseIndex_;
    record.sampleRate = rate;
    record.f0 = f0;
    record.voicing = voicing;
    record.phase = phase;
    record.te = v.te;
    record.tp = v.tp;
    record.ta = v.ta;
    pulses_.push_back(record);
  }
}

// Returns the pulse's spectral magnitude at 1 / T, by which soundSample divides. Shape times are
// fractions of a period and are scaled to seconds first: with T = 0.005, te = 0.6 becomes 0.003 s
// and an epsilon of 10 becomes 2000 per second. The last result is kept, so a run of samples with
// one shape costs one spectrum.
float LfGlottalSource::normaliser(const LfParams& p) {
  const LfParams& last = lastNormParams_;
  if (p.te == last.te && p.tp == last.tp && p.ta == last.ta && p.epsilon == last.epsilon && p.alpha == last.alpha)
    return lastNorm_;
  const float t = period_;
  const LfParams physical{p.te * t, p.tp * t, p.ta * t, p.epsilon / t, p.alpha / t};
  const float frequency = 1.0f / t;
  float magnitude = 0.0f;
  lfPulseSpectrum(&magnitude, nullptr, &frequency, 1, physical, true, 100.0f * t, t);
  lastNormParams_ = p;
  lastNorm_ = magnitude;
  return magnitude;
}

float LfGlottalSource::soundSample(const GlottalPulseParams& record, const ParamEntry& entry) {
  // Tested before the validity checks, so a silent record is not counted as rejected whatever its
  // other fields hold.
  if (record.voicing == 0.0f) return 0.0f;
  if (!std::isfinite(record.voicing) || !std::isfinite(record.phase) || !validTimes(record.te, record.tp, record.ta)) {
    ++diagnostics_.rejectedSamples;
    return 0.0f;
  }
  float epsilon, alpha;
  // Exact equality is intended: a record the callback left alone carries copies of the entry's
  // times, so the table's rates still fit. Multiplying by T turns them into rates per period. Any
  // changed time makes them stale and calls for a new solve.
  if (record.te == entry.te && record.tp == entry.tp && record.ta == entry.ta) {
    epsilon = entry.epsilonRate * period_;
    alpha = entry.alphaRate * period_;
  } else {
    const LfRates rates = solveLfShape(record.te, record.tp, record.ta);
    epsilon = rates.epsilon;
    alpha = rates.alpha;
    ++diagnostics_.recomputedSamples;
    diagnostics_.cached = {entry.te, entry.tp, entry.ta, entry.epsilonRate, entry.alphaRate};
    diagnostics_.recomputed = {record.te, record.tp, record.ta, epsilon / period_, alpha / period_};
#ifdef ENGINE_LF_DIAGNOSTICS
    if (!printedThisRender_) {
      printedThisRender_ = true;
      std::printf("recompute e, a: cached tp, te, ta, ee, aa = %f, %f, %f, %f, %f\n", entry.tp, entry.te, entry.ta,
                  entry.epsilonRate, entry.alphaRate);
      std::printf("                   out tp, te, ta, ee, aa = %f, %f, %f, %f, %f\n", record.tp, record.te, record.ta,
                  epsilon / period_, alpha / period_);
    }
#endif
    if (!rates.converged) {
      ++diagnostics_.rejectedSamples;
      return 0.0f;
    }
  }
  const float g = normaliser({record.te, record.tp, record.ta, epsilon, alpha});
  const float sample = lfPulseValue(record.phase, record.te, record.tp, record.ta, epsilon, alpha) / 2000.0f / g *
                       gain_ * record.voicing;
  // Also catches a zero or non-finite normaliser, whose quotient would otherwise reach the
  // decimator and spread to neighbouring samples.
  if (!std::isfinite(sample)) {
    ++diagnostics_.rejectedSamples;
    return 0.0f;
  }
  return sample;
}

void LfGlottalSource::render(BufferList& out, const ExcitationFrameList& frames, std::vector<double>* phasesOut) {
  if (frames.endOfStream) ended_ = true;
  printedThisRender_ = false;
  appendFrameFloats(frames);
  triples_.clear();
  interpolator_.appendFrames(triples_, frameFloats_.data(), static_cast<int>(frames.frames.size()), ended_);
  makeRecords();

  callback_(sounded_, pulses_.data(), static_cast<int>(pulses_.size()), ended_);

  // The n-th returned record sounds the n-th waiting sample; records beyond
  // the waiting ones have no sample to sound.
  const std::size_t paired = std::min(sounded_.size(), queue_.size());
  diagnostics_.droppedRecords += static_cast<long long>(sounded_.size() - paired);
  synthesis_.clear();
  for (std::size_t u = 0; u < paired; ++u) {
    const GlottalPulseParams& record = sounded_[u];
    synthesis_.push_back(soundSample(record, queue_[u]));
    // One phase is stored per synthesised sample, so index i here and in filtered_ means the same
    // sample even if the filter delivers later.
    samplePhases_.push_back(std::isfinite(record.phase) ? record.phase : 0.0);
  }
  dropFront(queue_, paired);

  if (decimator_) {
    decimator_->filterBlock(filtered_, synthesis_.data(), static_cast<int>(synthesis_.size()), ended_);
  } else {
    filtered_.insert(filtered_.end(), synthesis_.begin(), synthesis_.end());
  }
  synthesis_.clear();

  // Every os-th filtered sample, with the phase of its synthesis sample.
  const std::size_t keep = filtered_.size() - filtered_.size() % static_cast<std::size_t>(os_);
  for (std::size_t i = 0; i < keep; i += static_cast<std::size_t>(os_)) {
    outputSamples_.push_back(filtered_[i]);
    outputPhases_.push_back(samplePhases_[i]);
  }
  dropFront(filtered_, keep);
  dropFront(samplePhases_, keep);

  deliverBlocks(out, phasesOut);
}

void LfGlottalSource::deliverBlocks(BufferList& out, std::vector<double>* phasesOut) {
  const std::size_t hop = static_cast<std::size_t>(hop_);
  // Samples short of a full block wait: 600 samples at a hop of 240 give 2 blocks and leave 120.
  const std::size_t blocks = outputSamples_.size() / hop;
  for (std::size_t b = 0; b < blocks; ++b) {
    PooledBuffer block = acquireBuffer(*pool_);
    block->resize(hop);
    std::copy(outputSamples_.begin() + b * hop, outputSamples_.begin() + (b + 1) * hop, block->begin());
    out.buffers.push_back(std::move(block));
    // This is the phase of the block's first sample as its record gave it, within one period by
    // default, whereas HarmonicSource reports an unwrapped running phase.
    if (phasesOut != nullptr) phasesOut->push_back(outputPhases_[b * hop]);
  }
  dropFront(outputSamples_, blocks * hop);
  dropFront(outputPhases_, blocks * hop);
}

}  // namespace morvanta
