#pragma once

namespace morvanta {

// One frame of the crossfaded FIR filter: for every input index i < hop and
// tap t < M, with K = i + t,
//   history[K] += x[i] w[i] h1[t] u(K) + x[i] w[hop + i] h0[t] v(i, t),
// where u(K) = K / 15 for K < 16, else 1 (the new taps ramp in over the
// frame's first 16 output positions), and v(i, t) = (M - 1 - t) / 15 for
// i >= hop - 16 and t >= M - 16, else 1 (the old taps' last 16 taps ramp
// out over the last 16 input samples). `history` holds M + hop - 1 values,
// `w` 2 hop. hop >= 16.
void firCrossfadeBlockGeneral(float* history, const float* x, const float* h0, const float* h1, const float* w,
                              int tapCount, int hop);

// The same for hop 240 and a tap count that is a multiple of 128, split into
// 16 leading, 208 middle and 16 trailing samples with the middle taps in
// blocks of 128 (vectorised loops). Other shapes end the process.
void firCrossfadeBlock240(float* history, const float* x, const float* h0, const float* h1, const float* w,
                          int tapCount);

// Whether firCrossfadeBlock240 handles this shape.
inline bool firFastPathApplies(int tapCount, int hop) { return hop == 240 && tapCount % 128 == 0 && tapCount > 0; }

// The fast routine where it applies, else the general one.
void firCrossfadeBlock(float* history, const float* x, const float* h0, const float* h1, const float* w, int tapCount,
                       int hop);

}  // namespace morvanta
