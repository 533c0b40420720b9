#include "runtime/Resampler.h"

#include <cmath>

#include "runtime/SamplerateRateConverter.h"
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

void makeResampler(std::unique_ptr<RateConverter>& result, int maxInput, int quality, double sourceRate,
                   double destinationRate) {
  result = SamplerateRateConverter::create(maxInput, quality, sourceRate, destinationRate);
}

}  // namespace morvanta
