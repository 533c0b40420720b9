#pragma once

// High-quality converter on libsamplerate's sinc converters: quality 0 and 1
// use the best one (96 % of the band kept), any other quality the medium one.
// libsamplerate withholds output until its filter is filled, so the measured
// latency is that fill and the primed delay matches it.

#include <memory>
#include <vector>

#include "runtime/LibraryRateConverter.h"

struct SRC_STATE_tag;

namespace morvanta {

class SamplerateRateConverter final : public LibraryRateConverter {
 public:
  // Answers null when the arguments are not supported (resamplingSupported)
  // or the library cannot be set up. Prints "latency in = N".
  static std::unique_ptr<RateConverter> create(int maxInput, int quality, double sourceRate, double destinationRate);
  ~SamplerateRateConverter() override;

  // The libsamplerate converter type used for a quality.
  static int converterTypeFor(int quality);

 private:
  SamplerateRateConverter(int maxInput, double sourceRate, double destinationRate);
  int convert(int count) override;
  void clear() override;

  SRC_STATE_tag* state_ = nullptr;
  double ratio_;
  std::vector<float> floatIn_;
  std::vector<float> floatOut_;
};

}  // namespace morvanta
