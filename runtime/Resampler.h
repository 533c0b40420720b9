#pragma once

// The high-quality sample-rate converter of the processing chain and of
// imports. Callers see only makeResampler and RateConverter; the library
// behind it is chosen here.

#include <memory>

#include "runtime/RateConverter.h"

namespace morvanta {

// Highest sample rate accepted from devices and file headers.
inline constexpr double kMaxResampleRate = 768000.0;
// The libraries convert by at most this factor either way.
inline constexpr double kMaxResampleRatio = 256.0;

// Whether a converter can be made: both rates finite, above 0 and at most
// kMaxResampleRate, their ratio within 1/256 ... 256 and maxInput above 0.
bool resamplingSupported(int maxInput, double sourceRate, double destinationRate);

// Makes the high-quality converter for calls of at most maxInput samples.
// quality 0 and 1 keep 98 % and 96 % of the band, any other value 92 %.
// Prints "latency in = N" once. Leaves `result` empty when the arguments are
// not supported (callers check it).
void makeResampler(std::unique_ptr<RateConverter>& result, int maxInput, int quality, double sourceRate,
                   double destinationRate);

}  // namespace morvanta
