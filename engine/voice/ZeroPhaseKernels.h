#pragma once

namespace morvanta {

// The decimator's cascade in block form: the eight section states as one
// state vector s, advanced eight samples at a time (s8 = A^8 s + K x) with
// the eight outputs computed directly from s and the block's inputs
// (y = O s + H x). The recursion then waits for one matrix-vector product per
// eight samples instead of four dependent sections per sample. The state
// vector is the cascade's own state array (s1, s2 per section), so the block
// kernels and the sample-by-sample cascade can take over from each other.
//
// Each array holds eight columns of eight lanes: column j of a matrix, lane i
// its row i. The "reversed" forms serve blocks run backwards in time: lane i
// is the output of the block's (7 - i)-th position from its top.
struct ZeroPhaseBlockMatrices {
  alignas(32) float observe[64];          // O: row i = C A^i
  alignas(32) float impulse[64];          // H: lower-triangular impulse response
  alignas(32) float observeReversed[64];  // O, lanes reversed
  alignas(32) float impulseReversed[64];  // H, lanes reversed
  alignas(32) float advance[64];          // A^8
  alignas(32) float drive[64];            // K: column k = A^(7-k) B
};

// The matrices of ZeroPhaseDecimator's cascade, computed once in double
// precision from its coefficients.
const ZeroPhaseBlockMatrices& zeroPhaseBlockMatrices();

// AVX2/FMA kernels; call only where hostSupportsAvx2Fma() holds.
// `blocks` blocks of eight samples forward from x, outputs to y.
void zeroPhaseForwardAvx2(const ZeroPhaseBlockMatrices& m, float* state, const float* x, int blocks, float* y);
// `blocks` blocks backwards in time, from x[8 blocks - 1] down to x[0];
// y[i] is the output at input x[i].
void zeroPhaseBackwardAvx2(const ZeroPhaseBlockMatrices& m, float* state, const float* x, int blocks, float* y);
// y[i] = cached[i] + (row i of `rows`) . delta for `groups` groups of eight
// outputs, where rows are stored eight columns of eight lanes per group.
void zeroPhaseAddResponseAvx2(const float* rows, const float* delta, const float* cached, int groups, float* y);

}  // namespace morvanta
