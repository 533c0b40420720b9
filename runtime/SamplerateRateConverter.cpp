/*
 * Adapts libsamplerate, which works on floats, to the double-based converter interface. create()
 * checks the arguments, makes the library state and then measures the latency; a failure at any
 * step yields null. After that, convert() narrows the input to float, runs the library and widens
 * the result into the output buffer, while the filter history stays in state_ between calls.
 */
#include "runtime/SamplerateRateConverter.h"

#include <samplerate.h>

#include <algorithm>

#include "engine/tensor/EngineCheck.h"
#include "runtime/Resampler.h"

namespace morvanta {

int SamplerateRateConverter::converterTypeFor(int quality) {
  return (quality == 0 || quality == 1) ? SRC_SINC_BEST_QUALITY : SRC_SINC_MEDIUM_QUALITY;
}

std::unique_ptr<RateConverter> SamplerateRateConverter::create(int maxInput, int quality, double sourceRate,
                                                               double destinationRate) {
  if (!resamplingSupported(maxInput, sourceRate, destinationRate)) return nullptr;
  std::unique_ptr<SamplerateRateConverter> converter(
      new SamplerateRateConverter(maxInput, sourceRate, destinationRate));
  // A converter that passes samples through gets no library state; state_ stays null and the
  // destructor skips it.
  if (!converter->passesThrough()) {
    int error = 0;
    converter->state_ = src_new(converterTypeFor(quality), 1, &error);
    if (converter->state_ == nullptr) return nullptr;
  }
  // Comes after src_new because convert and clear work on state_.
  if (!converter->measureLatency()) return nullptr;
  return converter;
}

SamplerateRateConverter::SamplerateRateConverter(int maxInput, double sourceRate, double destinationRate)
    : LibraryRateConverter(maxInput, sourceRate, destinationRate),
      ratio_(destinationRate / sourceRate),
      floatIn_(static_cast<std::size_t>(maxInput)),
      floatOut_(static_cast<std::size_t>(outputCapacity())) {}

SamplerateRateConverter::~SamplerateRateConverter() {
  if (state_ != nullptr) src_delete(state_);
}

int SamplerateRateConverter::convert(int count) {
  std::copy_n(input.data(), count, floatIn_.data());
  SRC_DATA data{};
  // Output rate over input rate: 48000 to 24000 gives 0.5, so 480 samples in yield about 240 once
  // primed.
  data.src_ratio = ratio_;
  // Zero keeps the stream open, so the filter's tail carries over to the next call.
  data.end_of_input = 0;
  long used = 0;
  long produced = 0;
  // One call takes everything when the output has room, which its size
  // guarantees; the loop only guards against a library that stops early.
  while (used < count) {
    data.data_in = floatIn_.data() + used;
    data.input_frames = count - used;
    data.data_out = floatOut_.data() + produced;
    data.output_frames = static_cast<long>(floatOut_.size()) - produced;
    ENGINE_CHECK(data.output_frames > 0, "libsamplerate produced more than its output can hold");
    const int error = src_process(state_, &data);
    ENGINE_CHECK(error == 0, "libsamplerate refused its input");
    used += data.input_frames_used;
    produced += data.output_frames_gen;
    // With no input taken and no output made, another round would repeat forever.
    if (data.input_frames_used == 0 && data.output_frames_gen == 0) break;
  }
  std::copy_n(floatOut_.data(), produced, outputBuffer());
  return static_cast<int>(produced);
}

void SamplerateRateConverter::clear() { src_reset(state_); }

}  // namespace morvanta
