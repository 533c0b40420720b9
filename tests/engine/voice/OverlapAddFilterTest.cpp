/*
 * Streams noise through an OverlapAddFilter frame by frame and checks when output leaves and what
 * it contains. Flat spectra make the expected result simple: a gain of 1 returns the excitation,
 * 0.5 halves it and 0 silences it. Output lags the input by a fixed number of frames, and the call
 * that carries the end mark pushes out what is still held back. The helper runStream performs this
 * loop for the whole case table, and the death tests cover calls and sizes the filter refuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "StreamTestKit.h"
#include "engine/voice/OverlapAddFilter.h"

namespace morvanta {
namespace {

using test::appendSamples;
using test::flatSpectrum;
using test::frameOf;

// The window is hop * framesPerWindow samples long. firstEmittingPush counts from zero, so a value
// of 2 means that the third push is the first to give output.
struct FilterCase {
  int hop, framesPerWindow, fftLength;
  int firstEmittingPush;
};

// In the first two cases the transform length is a whole number of hops; with a hop of 240 it is
// not, which exercises the rounding of the delay.
const FilterCase kCases[] = {
    {16, 2, 64, 2},
    {256, 4, 2048, 5},
    {240, 4, 2048, 6},
    {240, 2, 1024, 3},
};

struct StreamResult {
  std::vector<float> samples;
  std::vector<std::size_t> emittedPerPush;
};

// Pushes `frames` frames of `signal` one per call, each with a flat spectrum
// of `gain`; the last call carries the end mark.
StreamResult runStream(const FilterCase& c, const std::vector<float>& signal, int frames, float gain) {
  auto hopPool = makeBufferPool(c.hop);
  auto fftPool = makeBufferPool(c.fftLength);
  OverlapAddFilter filter(hopPool, fftPool, c.hop * c.framesPerWindow, c.fftLength, c.hop);
  StreamResult result;
  BufferList out, spectra, excitation;
  for (int i = 0; i < frames; ++i) {
    excitation.buffers.push_back(frameOf(*hopPool, signal, static_cast<std::size_t>(i), c.hop));
    spectra.buffers.push_back(flatSpectrum(*fftPool, c.fftLength, gain));
    // Spectra and excitation must carry the end mark together, on the last pair of frames.
    excitation.endOfStream = spectra.endOfStream = i + 1 == frames;
    filter.process(out, spectra, excitation);
    // The filter takes the buffers out of both input lists and clears their end marks, which is
    // what allows the same lists to be refilled on the next pass.
    EXPECT_TRUE(spectra.empty() && excitation.empty());
    EXPECT_FALSE(spectra.endOfStream || excitation.endOfStream);
    EXPECT_EQ(out.endOfStream, i + 1 == frames);
    result.emittedPerPush.push_back(out.size());
    appendSamples(result.samples, out);
  }
  EXPECT_EQ(hopPool->overflowCount(), 0);
  EXPECT_EQ(fftPool->overflowCount(), 0);
  return result;
}

TEST(OverlapAddFilterTest, EmissionTimingFrameCountsAndUnityReconstruction) {
  for (const FilterCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "H " << c.hop << " P " << c.framesPerWindow << " F " << c.fftLength);
    const int n = c.hop * c.framesPerWindow;
    EXPECT_EQ(OverlapAddFilter::emissionDelayFrames(n, c.fftLength, c.hop), c.firstEmittingPush);
    // Long enough for a steady stretch between start-up and flush: the first case has a delay of 2
    // and so runs 13 frames.
    const int frames = 3 * c.firstEmittingPush + 7;
    const std::vector<float> x = test::whiteNoise(static_cast<std::size_t>(frames * c.hop), 7);
    const StreamResult r = runStream(c, x, frames, 1.0f);

    // Nothing before the first emitting push, then one frame per push, and
    // the flush in the end call makes up the rest.
    for (int i = 0; i < frames - 1; ++i) {
      EXPECT_EQ(r.emittedPerPush[static_cast<std::size_t>(i)], i < c.firstEmittingPush ? 0u : 1u) << i;
    }
    ASSERT_EQ(r.samples.size(), x.size());
    // The last call gives its own frame plus those held back. With 13 frames and a delay of 2,
    // pushes 2 to 11 give ten frames and the last gives three, 13 in all.
    EXPECT_EQ(r.emittedPerPush.back(), static_cast<std::size_t>(c.firstEmittingPush + 1));

    // Unity spectra give the excitation back away from the stream's ends.
    const std::size_t begin = static_cast<std::size_t>((c.framesPerWindow / 2 - 1) * c.hop);
    // Near the ends some of the overlapping windows are absent, so the sum falls short there. For
    // a hop of 256 and four hops per window, 256 samples are left out at the start and 512 at the
    // end; with two hops per window nothing is skipped at the start.
    const std::size_t end = x.size() - static_cast<std::size_t>(c.framesPerWindow / 2 * c.hop);
    double worst = 0.0;
    for (std::size_t i = begin; i < end; ++i)
      worst = std::max(worst, static_cast<double>(std::fabs(r.samples[i] - x[i])));
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(OverlapAddFilterTest, ZeroSpectraGiveSilence) {
  for (const FilterCase& c : kCases) {
    SCOPED_TRACE(c.hop);
    // Twenty frames exceed the longest delay in the table, 6, so both ordinary output and the
    // flush are checked for silence.
    const std::vector<float> x = test::whiteNoise(static_cast<std::size_t>(20 * c.hop), 3);
    const StreamResult r = runStream(c, x, 20, 0.0f);
    ASSERT_EQ(r.samples.size(), x.size());
    for (float v : r.samples) ASSERT_EQ(v, 0.0f);
  }
}

TEST(OverlapAddFilterTest, ScaledSpectraScaleAndResetStartsAfresh) {
  const FilterCase c = kCases[0];
  const std::vector<float> x = test::whiteNoise(static_cast<std::size_t>(12 * c.hop), 5);
  const StreamResult half = runStream(c, x, 12, 0.5f);
  const StreamResult unity = runStream(c, x, 12, 1.0f);
  // The filter is linear in its spectra, so halving them halves the output, including at the
  // stream's ends where unity gain does not return the input.
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(half.samples[i], 0.5f * unity.samples[i], 1e-6f);

  auto hopPool = makeBufferPool(c.hop);
  auto fftPool = makeBufferPool(c.fftLength);
  OverlapAddFilter filter(hopPool, fftPool, c.hop * c.framesPerWindow, c.fftLength, c.hop);
  BufferList out, spectra, excitation;
  excitation.buffers.push_back(frameOf(*hopPool, x, 0, c.hop));
  spectra.buffers.push_back(flatSpectrum(*fftPool, c.fftLength, 1.0f));
  excitation.endOfStream = spectra.endOfStream = true;
  filter.process(out, spectra, excitation);
  // One frame is fewer than the delay of two, so it can only come out through the flush.
  EXPECT_EQ(out.size(), 1u);
  EXPECT_TRUE(filter.ended());
  filter.reset();
  EXPECT_FALSE(filter.ended());
  EXPECT_EQ(filter.received(), 0u);
  EXPECT_EQ(filter.emitted(), 0u);
}

TEST(OverlapAddFilterDeathTest, ContractBreaches) {
  // The bodies are lambdas because EXPECT_DEATH is a macro, and the commas in the declarations
  // would otherwise split its arguments.
  const auto pushAfterEnd = [] {
    auto hopPool = makeBufferPool(16);
    auto fftPool = makeBufferPool(64);
    OverlapAddFilter filter(hopPool, fftPool, 32, 64, 16);
    BufferList out, spectra, frames;
    // Ending a stream without frames is allowed, so the first process call passes and the second
    // one breaks the contract.
    spectra.endOfStream = frames.endOfStream = true;
    filter.process(out, spectra, frames);
    filter.process(out, spectra, frames);
  };
  const auto unequalCounts = [] {
    auto hopPool = makeBufferPool(16);
    auto fftPool = makeBufferPool(64);
    OverlapAddFilter filter(hopPool, fftPool, 32, 64, 16);
    BufferList out, spectra, frames;
    // One excitation frame is offered with no spectrum to go with it.
    frames.buffers.push_back(hopPool->acquire());
    filter.process(out, spectra, frames);
  };
  EXPECT_DEATH(pushAfterEnd(), "after the end");
  EXPECT_DEATH(unequalCounts(), "different counts");
  // A window of 48 samples is three hops of 16, an odd number.
  EXPECT_DEATH(OverlapAddFilter(makeBufferPool(16), makeBufferPool(64), 48, 64, 16), "even number of hops");
  EXPECT_DEATH(OverlapAddFilter(makeBufferPool(16), makeBufferPool(32), 32, 32, 16), "at least 32");
}

}  // namespace
}  // namespace morvanta
