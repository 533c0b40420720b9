#pragma once

// The common part of the converters that stand on a resampling library: they
// own their output, pass equal rates through, refuse counts above the input
// length and measure their latency once when they are made.

#include <vector>

#include "runtime/RateConverter.h"

namespace morvanta {

class LibraryRateConverter : public RateConverter {
 public:
  int process(int count) final;
  int latency() const final { return inputLatency_; }
  const double* output() const final { return output_.data(); }

  // How many samples one call may produce: ceil(maxInput * d / s) + 8.
  int outputCapacity() const { return static_cast<int>(output_.size()); }

 protected:
  LibraryRateConverter(int maxInput, double sourceRate, double destinationRate);

  bool passesThrough() const { return sourceRate_ == destinationRate_; }
  double sourceRate() const { return sourceRate_; }
  double destinationRate() const { return destinationRate_; }
  double* outputBuffer() { return output_.data(); }

  // Converts input[0 ... count) into outputBuffer() and answers how many
  // samples it wrote (at most outputCapacity()). Never called at equal rates.
  virtual int convert(int count) = 0;
  // Forgets the signal, as if the converter were new. Never called at equal rates.
  virtual void clear() = 0;

  // Feeds single zeros until the first output appears and keeps that count
  // as the latency, then clears the converter and prints "latency in = N".
  // Answers false when no output appears within a generous bound.
  bool measureLatency();

 private:
  double sourceRate_;
  double destinationRate_;
  std::vector<double> output_;
  int inputLatency_ = 0;
};

}  // namespace morvanta
