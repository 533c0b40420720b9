#pragma once

// High-quality converter on libsoxr (very high quality, linear phase; the
// passband ends at 98 %, 96 % or 92 % of the band for quality 0, 1 and other).
//
// libsoxr works in large blocks: it keeps its output back for thousands of
// samples and then releases it in bursts. The chain needs steady output and a
// latency that matches the delay it sees, so an output gate sits behind the
// library. With Tin samples taken and Tem released, each call releases
//   floor((Tin - Lfix) * d / s) - Tem
// samples, where Lfix is the library's own first-output count plus a margin.
// The library always has those samples ready, so output leaves at a constant
// delay of about Lfix input samples; the rest waits in the gate's queue.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/LibraryRateConverter.h"

struct soxr;

namespace morvanta {

class SoxrRateConverter final : public LibraryRateConverter {
 public:
  // Answers null when the arguments are not supported (resamplingSupported)
  // or the library cannot be set up. Prints "latency in = N".
  static std::unique_ptr<RateConverter> create(int maxInput, int quality, double sourceRate, double destinationRate);
  ~SoxrRateConverter() override;

  // Where the passband ends, as a fraction of the band, for a quality.
  static double passbandEndFor(int quality);

  // Lfix: the input count after which the gate starts releasing.
  std::int64_t gateOffset() const { return gateOffset_; }

 private:
  SoxrRateConverter(int maxInput, double sourceRate, double destinationRate);
  bool setUp(int quality);
  int convert(int count) override;
  void clear() override;
  void makeRoomInQueue();

  soxr* state_ = nullptr;
  double ratio_;
  std::int64_t gateOffset_ = 0;
  std::int64_t takenIn_ = 0;   // Tin
  std::int64_t released_ = 0;  // Tem
  std::vector<double> queue_;  // library output not yet released
  std::size_t queueHead_ = 0;
  std::size_t queueTail_ = 0;
  std::size_t burstRoom_ = 0;  // free space the library may need in one call
};

}  // namespace morvanta
