#include "runtime/Resampler.h"

#include <cmath>

#include "runtime/SoxrRateConverter.h"

namespace morvanta {

namespace {

bool rateSupported(double rate) { return std::isfinite(rate) && rate > 0.0 && rate <= kMaxResampleRate; }

}  // namespace

bool resamplingSupported(int maxInput, double sourceRate, double destinationRate) {
  if (maxInput <= 0 || !rateSupported(sourceRate) || !rateSupported(destinationRate)) return false;
  const double ratio = destinationRate / sourceRate;
  return ratio >= 1.0 / kMaxResampleRatio && ratio <= kMaxResampleRatio;
}

// Both adapters keep the converter contract (tests/runtime checks it for
// each); libsoxr behind its output gate is some forty times faster than
// libsamplerate's best sinc converter, so it is the one callers get.
// SamplerateRateConverter stays as the measured alternative.
void makeResampler(std::unique_ptr<RateConverter>& result, int maxInput, int quality, double sourceRate,
                   double destinationRate) {
  result = SoxrRateConverter::create(maxInput, quality, sourceRate, destinationRate);
}

}  // namespace morvanta
