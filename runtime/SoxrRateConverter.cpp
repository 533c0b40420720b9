#include "runtime/SoxrRateConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "engine/tensor/EngineCheck.h"
#include "runtime/Resampler.h"

namespace morvanta {

namespace {

// Samples between the library's first output and the gate's, so that the
// library is always ahead of the gate.
constexpr std::int64_t kGateMargin = 16;
constexpr int kMaxFirstOutput = 1 << 22;

}  // namespace

double SoxrRateConverter::passbandEndFor(int quality) {
  if (quality == 0) return 0.98;
  if (quality == 1) return 0.96;
  return 0.92;
}

std::unique_ptr<RateConverter> SoxrRateConverter::create(int maxInput, int quality, double sourceRate,
                                                         double destinationRate) {
  if (!resamplingSupported(maxInput, sourceRate, destinationRate)) return nullptr;
  std::unique_ptr<SoxrRateConverter> converter(new SoxrRateConverter(maxInput, sourceRate, destinationRate));
  if (!converter->passesThrough() && !converter->setUp(quality)) return nullptr;
  if (!converter->measureLatency()) return nullptr;
  return converter;
}

SoxrRateConverter::SoxrRateConverter(int maxInput, double sourceRate, double destinationRate)
    : LibraryRateConverter(maxInput, sourceRate, destinationRate), ratio_(destinationRate / sourceRate) {}

SoxrRateConverter::~SoxrRateConverter() {
  if (state_ != nullptr) soxr_delete(state_);
}

bool SoxrRateConverter::setUp(int quality) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  soxr_quality_spec_t recipe = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
  recipe.passband_end = passbandEndFor(quality);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  state_ = soxr_create(sourceRate(), destinationRate(), 1, &error, &io, &recipe, &runtime);
  if (state_ == nullptr || error != nullptr) return false;

  // The library's own first-output count, fed one zero at a time. Whatever
  // does not fit in `burst` stays in the library until soxr_clear.
  std::vector<double> burst(4096);
  const double zero = 0.0;
  std::int64_t count = 0;
  std::size_t done = 0;
  std::size_t produced = 0;
  soxr_process(state_, &zero, 1, &done, burst.data(), burst.size(), &produced);
  while (produced == 0 && count < kMaxFirstOutput) {
    soxr_process(state_, &zero, 1, &done, burst.data(), burst.size(), &produced);
    ++count;
  }
  if (produced == 0) return false;
  soxr_clear(state_);
  gateOffset_ = count + kGateMargin;

  // The library never runs further ahead of the gate than Lfix inputs, plus
  // one call; the queue holds four times that so that it is rarely compacted.
  burstRoom_ = static_cast<std::size_t>(
                   std::ceil(static_cast<double>(gateOffset_ + static_cast<std::int64_t>(input.size())) * ratio_)) +
               64;
  queue_.assign(4 * burstRoom_, 0.0);
  return true;
}

void SoxrRateConverter::makeRoomInQueue() {
  if (queue_.size() - queueTail_ >= burstRoom_) return;
  std::copy(queue_.begin() + static_cast<std::ptrdiff_t>(queueHead_),
            queue_.begin() + static_cast<std::ptrdiff_t>(queueTail_), queue_.begin());
  queueTail_ -= queueHead_;
  queueHead_ = 0;
}

int SoxrRateConverter::convert(int count) {
  std::size_t taken = 0;
  while (taken < static_cast<std::size_t>(count)) {
    makeRoomInQueue();
    std::size_t done = 0;
    std::size_t produced = 0;
    // Never a null input: that would tell the library the signal has ended.
    const soxr_error_t error = soxr_process(state_, input.data() + taken, static_cast<std::size_t>(count) - taken,
                                            &done, queue_.data() + queueTail_, queue_.size() - queueTail_, &produced);
    ENGINE_CHECK(error == nullptr && (done > 0 || produced > 0), "libsoxr made no progress with room in its output");
    taken += done;
    queueTail_ += produced;
  }
  takenIn_ += count;

  const double due = std::floor(static_cast<double>(takenIn_ - gateOffset_) * ratio_);
  std::int64_t release = due > 0.0 ? static_cast<std::int64_t>(due) - released_ : 0;
  release = std::clamp<std::int64_t>(release, 0, static_cast<std::int64_t>(queueTail_ - queueHead_));
  release = std::min<std::int64_t>(release, outputCapacity());
  std::copy_n(queue_.data() + queueHead_, release, outputBuffer());
  queueHead_ += static_cast<std::size_t>(release);
  released_ += release;
  return static_cast<int>(release);
}

void SoxrRateConverter::clear() {
  soxr_clear(state_);
  takenIn_ = 0;
  released_ = 0;
  queueHead_ = 0;
  queueTail_ = 0;
}

}  // namespace morvanta
