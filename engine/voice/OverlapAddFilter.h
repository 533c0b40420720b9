#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/voice/BufferPool.h"
#include "engine/voice/RingQueue.h"

namespace morvanta {

// Applies one filter spectrum per frame to a stream of excitation frames of
// `hop` samples. Each window of N = hop x P samples (P even) is weighted with
// a Hann window normalised so that copies shifted by the hop sum to 1, set
// into an FFT buffer of F samples with (F - N) / 2 zeros before it,
// transformed, multiplied by the spectrum of the window's centre frame (the
// packed real-FFT layout), transformed back and overlap-added with a short
// edge taper. Output leaves in frames of `hop` samples, sample-aligned with
// the excitation (output sample n is the filtered excitation at n), after
// the buffering delay of emissionDelayFrames(); at the end of the stream the
// filter flushes with zero spectra until it has emitted as many frames as
// it received.
//
// All per-window storage is allocated at construction; frames and spectra
// are pooled handles. One thread at a time.
class OverlapAddFilter {
 public:
  // N divisible by 2 hop and F - N >= 32 (F a power of two) are the caller's
  // to ensure; anything else ends the process.
  OverlapAddFilter(std::shared_ptr<BufferPool> hopPool, std::shared_ptr<BufferPool> fftPool, int windowLength,
                   int fftLength, int hop);
  OverlapAddFilter(const OverlapAddFilter&) = delete;
  OverlapAddFilter& operator=(const OverlapAddFilter&) = delete;
  ~OverlapAddFilter();

  void reset();
  // Moves the handles of `spectra` and `frames` (equal counts and end
  // marks) into the filter, leaving both lists empty with their marks
  // cleared, and fills `out` with the frames emitted by this call. A call
  // after the end of the stream ends the process.
  void process(BufferList& out, BufferList& spectra, BufferList& frames);

  // The push (0-based) during which output frame 0 leaves:
  // ceil((N/2 + F/2 - hop) / hop).
  static int emissionDelayFrames(int windowLength, int fftLength, int hop);
  // Input samples that arrive before an output sample leaves: N/2 + F/2 - hop.
  static int emissionDelaySamples(int windowLength, int fftLength, int hop);

  int hop() const { return hop_; }
  int windowLength() const { return windowLength_; }
  int fftLength() const { return fftLength_; }
  std::uint64_t received() const { return received_; }
  std::uint64_t emitted() const { return emitted_; }
  // Output samples computed so far: the emitted frames and the part of the
  // next one already filled.
  std::uint64_t producedSamples() const { return emitted_ * static_cast<std::uint64_t>(hop_) + fill_; }
  bool ended() const { return ended_; }

 private:
  void runWindow();
  void emit(const float* samples, int count);
  PooledBuffer zeroBuffer(BufferPool& pool);

  std::shared_ptr<BufferPool> hopPool_;
  std::shared_ptr<BufferPool> fftPool_;
  int windowLength_;
  int fftLength_;
  int hop_;
  int framesPerWindow_;
  std::vector<float> window_;
  RingQueue<PooledBuffer> frames_;
  RingQueue<PooledBuffer> spectra_;
  std::vector<float> accumulator_;
  PooledBuffer current_;
  std::vector<float> work_;
  std::uint64_t received_ = 0;
  std::uint64_t emitted_ = 0;
  std::int64_t readPosition_ = 0;
  int fill_ = 0;
  bool ended_ = false;
  // The list of the running process() call, which emitted frames join.
  BufferList* out_ = nullptr;
};

}  // namespace morvanta
