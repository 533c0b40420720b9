/*
 * Filters a stream of short frames, each with its own spectrum, by windowed FFT blocks that are
 * overlap-added. process() queues a frame and its spectrum together, and once the frame queue
 * holds a full window runWindow() transforms it, adds it to the accumulator and hands finished
 * samples to emit(), which recuts them into pooled frames. Each window retires one frame and one
 * spectrum, so the frame queue stays half a window ahead of the spectrum queue until the final
 * flush. out_ is set only while process() runs, so the two helpers must not be called from
 * elsewhere.
 */
#include "engine/voice/OverlapAddFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/numeric/Fft.h"

namespace morvanta {
namespace {

constexpr float kTwoPi = 6.2831855f;
// Samples over which each window's contribution is faded in and out at the
// ends of the FFT buffer.
constexpr int kTaperLength = 16;

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

OverlapAddFilter::OverlapAddFilter(std::shared_ptr<BufferPool> hopPool, std::shared_ptr<BufferPool> fftPool,
                                   int windowLength, int fftLength, int hop)
    : hopPool_(std::move(hopPool)),
      fftPool_(std::move(fftPool)),
      windowLength_(windowLength),
      fftLength_(fftLength),
      hop_(hop),
      framesPerWindow_(hop > 0 ? windowLength / hop : 0) {
  ENGINE_CHECK(hopPool_ && fftPool_, "an overlap-add filter without pools");
  ENGINE_CHECK(hop > 0 && windowLength > 0 && windowLength % (2 * hop) == 0,
               "the window must span an even number of hops");
  ENGINE_CHECK(isPowerOfTwo(fftLength) && fftLength - windowLength >= 2 * kTaperLength,
               "the FFT must be a power of two at least 32 samples longer than the window");
  const int n = windowLength;
  float sum = 0.0f;
  for (int k = 0; k < n; k += hop) {
    // With four hops per window the terms are 0, 0.5, 1 and 0.5; dividing by their sum of 2 makes
    // overlapping windows add up to 1.
    sum += (1.0f - std::cos(kTwoPi * (static_cast<float>(k) / static_cast<float>(n)))) * 0.5f;
  }
  window_.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    window_[static_cast<std::size_t>(i)] =
        ((1.0f - std::cos(kTwoPi * (static_cast<float>(i) / static_cast<float>(n)))) * 0.5f) / sum;
  }
  frames_.reserve(static_cast<std::size_t>(framesPerWindow_) + 1);
  spectra_.reserve(static_cast<std::size_t>(framesPerWindow_) + 1);
  accumulator_.assign(static_cast<std::size_t>(fftLength), 0.0f);
  work_.assign(static_cast<std::size_t>(fftLength), 0.0f);
  reset();
}

OverlapAddFilter::~OverlapAddFilter() {
  frames_.clear();
  spectra_.clear();
  current_.release();
}

int OverlapAddFilter::emissionDelaySamples(int windowLength, int fftLength, int hop) {
  // For a window of 256, an FFT of 512 and a hop of 64 this is 128 + 256 - 64 = 320 samples, which
  // the next function rounds up to 5 frames.
  return windowLength / 2 + fftLength / 2 - hop;
}

int OverlapAddFilter::emissionDelayFrames(int windowLength, int fftLength, int hop) {
  return (emissionDelaySamples(windowLength, fftLength, hop) + hop - 1) / hop;
}

PooledBuffer OverlapAddFilter::zeroBuffer(BufferPool& pool) {
  PooledBuffer b = pool.acquire();
  std::fill(b->begin(), b->end(), 0.0f);
  return b;
}

void OverlapAddFilter::reset() {
  frames_.clear();
  if (framesPerWindow_ > 1) {
    // Half a window of silence puts the first real frame at the window's centre, where it meets
    // the first spectrum.
    for (int i = 0; i < framesPerWindow_ / 2; ++i) frames_.push_back(zeroBuffer(*hopPool_));
  }
  spectra_.clear();
  std::fill(accumulator_.begin(), accumulator_.end(), 0.0f);
  if (current_.empty()) current_ = hopPool_->acquire();
  std::fill(current_->begin(), current_->end(), 0.0f);
  std::fill(work_.begin(), work_.end(), 0.0f);
  received_ = 0;
  emitted_ = 0;
  // Stream position of accumulator_[0]: the first window's centre, sample 0, lies at fftLength_ /
  // 2 in the buffer.
  readPosition_ = -(fftLength_ / 2);
  fill_ = 0;
  ended_ = false;
}

void OverlapAddFilter::process(BufferList& out, BufferList& spectra, BufferList& frames) {
  ENGINE_CHECK(!ended_, "frames pushed into an overlap-add filter after the end of the stream");
  ENGINE_CHECK(spectra.size() == frames.size() && spectra.endOfStream == frames.endOfStream,
               "spectra and frames of different counts or end marks");
  if (frames.endOfStream) ended_ = true;
  // out must be a different list from spectra and frames, because it is emptied before they are
  // read.
  releaseBuffers(out);
  out.endOfStream = ended_;
  // Room for every frame this call can emit (the flush emits up to the
  // delay's worth), so a list the caller reuses grows once.
  out.buffers.reserve(frames.size() + static_cast<std::size_t>(emissionDelayFrames(windowLength_, fftLength_, hop_)) +
                      1);
  out_ = &out;
  const auto p = static_cast<std::size_t>(framesPerWindow_);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ENGINE_CHECK(frames[i] && frames[i]->size() == static_cast<std::size_t>(hop_),
                 "an excitation frame of another length");
    ENGINE_CHECK(spectra[i] && spectra[i]->size() == static_cast<std::size_t>(fftLength_),
                 "a spectrum of another length");
    frames_.push_back(std::move(frames[i]));
    spectra_.push_back(std::move(spectra[i]));
    if (frames_.size() == p) runWindow();
    ++received_;
  }
  if (ended_) {
    // One window completes at most one frame, so emitted_ reaches received_ without passing it.
    while (emitted_ != received_) {
      if (spectra_.empty()) spectra_.push_back(zeroBuffer(*fftPool_));
      while (frames_.size() < p) frames_.push_back(zeroBuffer(*hopPool_));
      runWindow();
    }
  }
  out_ = nullptr;
  releaseBuffers(spectra);
  releaseBuffers(frames);
  spectra.endOfStream = false;
  frames.endOfStream = false;
}

void OverlapAddFilter::runWindow() {
  const int f = fftLength_;
  const int n = windowLength_;
  const int h = hop_;
  const int c = (f - n) / 2;
  float* work = work_.data();
  std::fill(work, work + c, 0.0f);
  for (int l = 0; l < framesPerWindow_; ++l) {
    const float* frame = frames_[static_cast<std::size_t>(l)]->data();
    const float* w = window_.data() + l * h;
    float* dst = work + c + l * h;
    for (int k = 0; k < h; ++k) dst[k] = frame[k] * w[k];
  }
  std::fill(work + c + n, work + f, 0.0f);
  realFft(f, 1, work);
  const float* x = spectra_.front()->data();
  // The first two packed slots are separate real bins, zero and half the sampling rate, so they
  // are multiplied on their own.
  work[0] *= x[0];
  work[1] *= x[1];
  for (int k = 1; k < f / 2; ++k) {
    const float re = work[2 * k], im = work[2 * k + 1];
    const float xr = x[2 * k], xi = x[2 * k + 1];
    work[2 * k] = re * xr - im * xi;
    work[2 * k + 1] = re * xi + im * xr;
  }
  realFft(f, -1, work);
  // The forward and inverse pair scales by f / 2; for 512 points the factor is 1/256.
  const float s = 2.0f / static_cast<float>(f);
  float* acc = accumulator_.data();
  // The fade-in runs from 1/16 to 1, and the fade-out below from 15/16 to 0.
  for (int j = 0; j < kTaperLength; ++j) {
    acc[j] += work[j] * s * (static_cast<float>(j + 1) / kTaperLength);
  }
  for (int j = kTaperLength; j < f - kTaperLength; ++j) acc[j] += work[j] * s;
  for (int j = f - kTaperLength; j < f; ++j) {
    acc[j] += work[j] * s * (static_cast<float>(f - 1 - j) / kTaperLength);
  }
  // Emit the accumulator's samples that have reached the output start.
  const std::int64_t r = readPosition_;
  if (r + h > 0) {
    // With a hop of 48 and r = -16, first is 16, so 32 samples leave and those before the stream's
    // start are skipped.
    const int first = static_cast<int>(std::max<std::int64_t>(r, 0) - r);
    emit(acc + first, h - first);
  }
  readPosition_ += h;
  std::memmove(acc, acc + h, static_cast<std::size_t>(f - h) * sizeof(float));
  std::fill(acc + f - h, acc + f, 0.0f);
  frames_.pop_front();
  spectra_.pop_front();
}

void OverlapAddFilter::emit(const float* samples, int count) {
  while (count > 0) {
    // If 32 of 48 slots are filled and 48 samples arrive, 16 complete this frame and 32 start the
    // next.
    const int take = std::min(count, hop_ - fill_);
    std::copy_n(samples, take, current_->data() + fill_);
    fill_ += take;
    samples += take;
    count -= take;
    if (fill_ == hop_) {
      out_->buffers.push_back(std::move(current_));
      // Not cleared: it is overwritten completely before it leaves.
      current_ = hopPool_->acquire();
      ++emitted_;
      fill_ = 0;
    }
  }
}

}  // namespace morvanta
