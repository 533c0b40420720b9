/*
 * Checks two streaming frame interpolators against one set of hand-worked tables, and a
 * four-section filter against the identity and a double-precision model. The interpolators take
 * the same input in several splits, one as tensors and one as flat floats, and must give the same
 * frames however the calls are cut. The last call carries the end flag, which releases the
 * remaining frames; pushing again after it is fatal until a reset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/BiquadCascade4.h"
#include "engine/voice/FloatFrameInterpolator.h"
#include "engine/voice/FrameInterpolator.h"

namespace morvanta {
namespace {

using Frame = std::vector<float>;

// The result takes its length from `a`, so `b` must be at least as long.
Frame mix(const Frame& a, float wa, const Frame& b, float wb) {
  Frame out(a.size());
  for (std::size_t k = 0; k < a.size(); ++k) out[k] = wa * a[k] + wb * b[k];
  return out;
}

// `expected` is the output of the whole stream, joined over all calls, and holds factor times as
// many frames as `input`.
struct InterpolationCase {
  const char* name;
  int factor;
  std::vector<Frame> input;
  std::vector<Frame> expected;
};

// Output i sits at input position (i + 0.5) / factor - 0.5, held to the first and last frame. With
// factor 2, output 0 falls at -0.25 and is plain a, and output 1 falls at 0.25, giving 0.75 a +
// 0.25 b. With factor 3, output 1 falls exactly on a.
std::vector<InterpolationCase> interpolationCases() {
  const Frame a{1.0f, -2.0f, 4.0f}, b{3.0f, 6.0f, -8.0f}, c{-5.0f, 10.0f, 0.5f};
  return {
      {"factor2",
       2,
       {a, b, c},
       {a, mix(a, 0.75f, b, 0.25f), mix(a, 0.25f, b, 0.75f), mix(b, 0.75f, c, 0.25f), mix(b, 0.25f, c, 0.75f), c}},
      {"factor3", 3, {a, b}, {a, a, mix(a, 2.0f / 3, b, 1.0f / 3), mix(a, 1.0f / 3, b, 2.0f / 3), b, b}},
      {"factor1", 1, {a, b, c}, {a, b, c}},
  };
}

// Splits of the input into calls: all at once, one frame per call, and an
// uneven split with an empty call in the middle.
std::vector<std::vector<int>> splitsOf(int n) {
  std::vector<std::vector<int>> splits{{n}, std::vector<int>(static_cast<std::size_t>(n), 1)};
  // For n = 3 this is {1, 0, 2}: the empty call comes while a frame may be waiting, and it must
  // neither add output nor lose state.
  if (n >= 2) splits.push_back({1, 0, n - 1});
  return splits;
}

void expectFrames(const std::vector<Frame>& got, const std::vector<Frame>& expected) {
  // A failed ASSERT here leaves only this helper; the calling test goes on with its next split.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), expected[i].size());
    for (std::size_t k = 0; k < got[i].size(); ++k) EXPECT_NEAR(got[i][k], expected[i][k], 1e-6f) << i << "," << k;
  }
}

TEST(FrameInterpolatorTest, TablesOverEverySplit) {
  PortableBackend backend;
  for (const InterpolationCase& c : interpolationCases()) {
    for (const std::vector<int>& split : splitsOf(static_cast<int>(c.input.size()))) {
      SCOPED_TRACE(testing::Message() << c.name << " split of " << split.size());
      FrameInterpolator interpolator(&backend, c.factor);
      std::vector<Frame> got;
      // `next` runs on over all calls of a split, so the calls together feed each input frame once
      // and in order.
      std::size_t next = 0;
      for (std::size_t call = 0; call < split.size(); ++call) {
        TensorList in;
        for (int i = 0; i < split[call]; ++i) {
          const Frame& f = c.input[next++];
          in.tensors.push_back(backend.createVector(static_cast<int>(f.size()), false));
          for (std::size_t k = 0; k < f.size(); ++k) in.tensors.back()->set(static_cast<int>(k), f[k]);
        }
        in.endOfStream = call + 1 == split.size();
        TensorList out;
        interpolator.process(out, in);
        EXPECT_EQ(out.endOfStream, in.endOfStream);
        for (const auto& t : out.tensors) got.push_back(t->toVector());
      }
      expectFrames(got, c.expected);
      EXPECT_TRUE(interpolator.done());
    }
  }
}

TEST(FrameInterpolatorTest, EmptyFirstCallWithTheEndFlag) {
  PortableBackend backend;
  FrameInterpolator interpolator(&backend, 2);
  TensorList in, out;
  // The output list starts out non-empty, so the check below shows that process clears old
  // contents even when it has no frame to give.
  resizeTensorList(out, &backend, 2, 3);
  in.endOfStream = true;
  interpolator.process(out, in);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(out.endOfStream);
  EXPECT_TRUE(interpolator.done());
  interpolator.reset();
  EXPECT_FALSE(interpolator.done());
  // A width of -1 stands for no width known; the frames of a stream have to agree on one.
  EXPECT_EQ(interpolator.frameWidth(), -1);
}

TEST(FrameInterpolatorDeathTest, FrameOfAnotherWidthOrPushAfterTheEnd) {
  PortableBackend backend;
  // The interpolator is built inside the lambda, so its whole life passes in the child process of
  // the death test.
  const auto mixedWidths = [&backend] {
    FrameInterpolator interpolator(&backend, 2);
    TensorList in;
    TensorList out;
    in.tensors.push_back(backend.createVector(3, true));
    in.tensors.push_back(backend.createVector(4, true));
    interpolator.process(out, in);
  };
  const auto pushAfterEnd = [&backend] {
    FrameInterpolator interpolator(&backend, 2);
    TensorList in;
    TensorList out;
    in.endOfStream = true;
    interpolator.process(out, in);
    interpolator.process(out, in);
  };
  EXPECT_DEATH(mixedWidths(), "width");
  EXPECT_DEATH(pushAfterEnd(), "after the end");
  EXPECT_DEATH(FrameInterpolator(&backend, 0), "factor");
}

TEST(FloatFrameInterpolatorTest, TablesOverEverySplit) {
  for (const InterpolationCase& c : interpolationCases()) {
    for (const std::vector<int>& split : splitsOf(static_cast<int>(c.input.size()))) {
      SCOPED_TRACE(testing::Message() << c.name << " split of " << split.size());
      const int width = static_cast<int>(c.input[0].size());
      FloatFrameInterpolator interpolator(width, c.factor);
      std::vector<float> out;
      std::size_t next = 0;
      for (std::size_t call = 0; call < split.size(); ++call) {
        std::vector<float> frames;
        for (int i = 0; i < split[call]; ++i) {
          const Frame& f = c.input[next++];
          frames.insert(frames.end(), f.begin(), f.end());
        }
        // The count is in frames, not floats: two frames of width 3 pass six floats. Output is
        // appended, so `out` gathers the whole stream.
        interpolator.appendFrames(out, frames.data(), split[call], call + 1 == split.size());
      }
      std::vector<Frame> got;
      // The loop takes whole frames only; the remainder check after it catches a partial frame at
      // the end.
      for (std::size_t i = 0; i + static_cast<std::size_t>(width) <= out.size(); i += static_cast<std::size_t>(width))
        got.emplace_back(out.begin() + static_cast<std::ptrdiff_t>(i),
                         out.begin() + static_cast<std::ptrdiff_t>(i) + width);
      EXPECT_EQ(out.size() % static_cast<std::size_t>(width), 0u);
      expectFrames(got, c.expected);
    }
  }
}

TEST(FloatFrameInterpolatorTest, EmptyFirstCallWithTheEndFlagAppendsNothing) {
  FloatFrameInterpolator interpolator(3, 2);
  // The 9 already in `out` must survive, since this interpolator appends where the tensor one
  // replaces.
  std::vector<float> out{9.0f};
  interpolator.appendFrames(out, nullptr, 0, true);
  EXPECT_EQ(out, std::vector<float>{9.0f});
  EXPECT_TRUE(interpolator.done());
  EXPECT_DEATH(interpolator.appendFrames(out, nullptr, 0, true), "after the end");
}

TEST(BiquadCascade4Test, UnitCoefficientsAreTheIdentity) {
  float coefficients[20] = {};
  // Each section has five coefficients, b0, b1, b2, a1, a2, with a0 taken as 1. Setting b0 alone
  // to 1 passes the input through.
  for (int s = 0; s < 4; ++s) coefficients[5 * s] = 1.0f;
  float state[8] = {};
  for (float x : {1.0f, -0.5f, 3.25f, 0.0f, 1e-3f}) EXPECT_EQ(runBiquadCascade4(state, coefficients, x), x);
}

TEST(BiquadCascade4Test, DecimatorLowPassMatchesADirectFormDoubleCascade) {
  const float coefficients[20] = {
      0.00525377644f, 0.00745188212f, 0.00525377644f, -0.7400859f, 0.151248291f, 1.0f,         -0.319195926f,
      1.0f,           -0.933036149f,  0.321022063f,   1.0f,        -1.02213538f, 1.0f,         -1.20091498f,
      0.569272876f,   1.0f,           -1.24531376f,   1.0f,        -1.46523571f, 0.844337285f,
  };
  float state[8] = {};
  // Direct form I per section, in double precision.
  double history[4][4] = {};  // x1, x2, y1, y2
  // The seed is unsigned, so its overflow wraps by definition and the noise is the same on every
  // run.
  unsigned seed = 12345;
  double worst = 0.0;
  for (int n = 0; n < 4000; ++n) {
    seed = seed * 1103515245u + 12345u;
    // The first 2000 inputs are noise from -1 up to just under 1. Then comes a square wave with a
    // period of 96 samples, whose jumps excite the filter in another way.
    const float x =
        n < 2000 ? static_cast<float>((seed >> 8) & 0xffff) / 32768.0f - 1.0f : (n % 96 < 48 ? 1.0f : -1.0f);
    double v = x;
    for (int s = 0; s < 4; ++s) {
      const float* c = coefficients + 5 * s;
      double* h = history[s];
      // The feedback terms are subtracted, so a1 and a2 keep the signs they have in the
      // denominator.
      const double y = c[0] * v + c[1] * h[0] + c[2] * h[1] - c[3] * h[2] - c[4] * h[3];
      // Older values move first; storing v before the shift would lose x1.
      h[1] = h[0];
      h[0] = v;
      h[3] = h[2];
      h[2] = y;
      v = y;
    }
    const float y = runBiquadCascade4(state, coefficients, x);
    // Both filters keep their state over the whole run, so rounding errors that build up would
    // show in the largest difference.
    worst = std::max(worst, std::abs(y - v));
  }
  EXPECT_LT(worst, 1e-6);
}

}  // namespace
}  // namespace morvanta
