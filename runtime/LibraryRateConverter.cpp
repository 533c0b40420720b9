/*
 * Checks the count, then either copies the input or hands it to the derived class's convert(). The
 * latency is found by running the converter itself on zeros, so that uses the same path as real
 * input.
 */
#include "runtime/LibraryRateConverter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace morvanta {

namespace {

// No library we use holds back more than a second of input at 768 kHz.
constexpr int kMaxMeasuredLatency = 1 << 20;

// For 1024 samples from 48000 to 44100 this gives ceil(940.8) + 8 = 949.
std::size_t outputSizeFor(int maxInput, double sourceRate, double destinationRate) {
  if (sourceRate == destinationRate) return static_cast<std::size_t>(maxInput);
  return static_cast<std::size_t>(std::ceil(static_cast<double>(maxInput) * destinationRate / sourceRate)) + 8;
}

}  // namespace

LibraryRateConverter::LibraryRateConverter(int maxInput, double sourceRate, double destinationRate)
    : sourceRate_(sourceRate),
      destinationRate_(destinationRate),
      output_(outputSizeFor(maxInput, sourceRate, destinationRate), 0.0) {
  input.assign(static_cast<std::size_t>(maxInput), 0.0);
}

int LibraryRateConverter::process(int count) {
  if (count < 0 || count > static_cast<int>(input.size())) {
    assert(!"RateConverter::process: count outside 0 ... maximum input");
    return 0;
  }
  if (passesThrough()) {
    std::copy_n(input.data(), count, output_.data());
    return count;
  }
  return convert(count);
}

// Must run once the derived part is constructed, since it calls the virtual convert() and clear().
// The first zero is not counted: output on the fifth gives a latency of 4, and equal rates give 0.
// On failure the latency keeps its value and the converter is not cleared.
bool LibraryRateConverter::measureLatency() {
  const double first = input[0];
  input[0] = 0.0;
  int count = 0;
  int produced = process(1);
  while (produced == 0 && count < kMaxMeasuredLatency) {
    produced = process(1);
    ++count;
  }
  input[0] = first;
  if (produced == 0) return false;
  inputLatency_ = count;
  if (!passesThrough()) clear();
  std::printf("latency in = %d\n", inputLatency_);
  std::fflush(stdout);
  return true;
}

}  // namespace morvanta
