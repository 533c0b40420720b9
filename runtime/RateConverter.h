#pragma once

// Sample-rate conversion
// ======================
// The engine runs at 48000 Hz while the audio device and imported files run
// at their own rates. Every converter is driven through RateConverter: the
// caller writes up to input.size() samples into `input`, calls process(count)
// and reads the produced samples from output() before the next call.
//
// The processing chain relies on three promises of every converter, because
// it sizes its bypass delay line and reports its delay from latency():
// - Latency: after priming with (latency() / 64 + 1) calls of 64 zeros, whose
//   output is discarded, an impulse comes out latency() input samples later
//   (within one sample). The high-quality converters measure it when they are
//   made, by feeding single samples until the first output appears.
// - Smooth output: once primed, every call gives about count * d / s samples;
//   nothing arrives in bursts, so queues downstream stay short.
// - Equal rates pass samples through unchanged, with latency 0.
//
// makeResampler (Resampler.h) builds the high-quality converter on a Debian
// library; LagrangeRateConverter is the light converter of the realtime chain.
// None of them allocates, locks or blocks in process().

#include <vector>

namespace morvanta {

class RateConverter {
 public:
  virtual ~RateConverter();

  // Converts the first `count` samples of `input`; answers how many samples
  // output() now holds. A count outside 0 ... input.size() is a caller error:
  // it produces nothing and answers 0.
  virtual int process(int count) = 0;

  // Delay of the primed converter, in input samples.
  virtual int latency() const = 0;

  // The samples produced by the last process() call.
  virtual const double* output() const = 0;

  // Written by the caller before each process() call; its length is the most
  // one call may take.
  std::vector<double> input;
};

}  // namespace morvanta
