// The passes of the in-place FFT, shared by the SSE2 and the AVX2 builds.
//
// Included only by FftSse2.cpp and FftAvx2.cpp, inside an anonymous
// namespace, after FftKernels128.inl and the includer's `Lanes`: a vector of
// Lanes::kWidth interleaved complex values with load, store, add, sub,
// timesI (multiplication by i), conj and reverse, twiddle vectors (seed,
// makeStep, advance, cmul, realWeights), the 8- and 16-point leaves and the
// 4 x 4 block transposes of the final permutation. FftRealPasses.inl follows
// it. Everything here is therefore private to the includer and built with
// its instruction set. It calls no inline library code (only the C
// library's sin and cos), so no copy of a shared function is built with
// AVX2.
//
// Complex transform: split-radix decimation in frequency, in place. A stage
// over a block of L points combines x[p], x[p + L/4], x[p + L/2] and
// x[p + 3L/4]: the first half of the block receives the two sums (a DFT of
// L/2 points gives the even outputs), the last two quarters the differences
// turned by w^p and w^3p (w = e^(+-2 pi i / L)), each a DFT of L/4 points for
// the outputs 4k+1 and 4k+3. Blocks of 32 points and below are finished by
// kernels with constant twiddles; the outputs then stand in bit-reversed order, which one
// permutation pass puts right.
//
// Twiddles are never tabled: each stage steps w^p and w^3p by complex
// multiplication and re-seeds them from the exact sine and cosine every 64
// points. The per-stage rotation w itself comes down the recursion in double
// precision (squared for each halving), so the only sine and cosine calls are
// one per transform and one per 64 twiddle positions.
//
// Real transform: the n reals as n/2 complex values, transformed, then one
// pass that separates the spectra of the even and odd samples and combines
// them (and the inverse pass before the backward transform).

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr std::size_t kReseedInterval = 64;       // complex twiddle positions
constexpr std::size_t kRealReseedInterval = 128;  // complex spectrum pairs (256 floats)

struct Rotation {
  double c;
  double s;
};

inline Rotation times(Rotation a, Rotation b) { return {a.c * b.c - a.s * b.s, a.c * b.s + a.s * b.c}; }
inline Rotation exactRotation(double angle) { return {std::cos(angle), std::sin(angle)}; }
// r^e by squaring, in double precision.
inline Rotation power(Rotation r, std::size_t e) {
  Rotation result{1.0, 0.0};
  while (e != 0) {
    if ((e & 1) != 0) result = times(result, r);
    r = times(r, r);
    e >>= 1;
  }
  return result;
}

// ---------------------------------------------------------------------------
// The wide stages.

// 32 points: one split-radix stage with the constant twiddles of a 32-point
// block, then the 16- and 8-point leaves; bit-reversed output.
template <int Sign>
[[gnu::always_inline]] inline void leaf32(float* x) {
  constexpr int W = Lanes::kWidth;
  constexpr float s = static_cast<float>(Sign);
  // cos and sin of p pi / 16 and of 3p pi / 16, p = 0 .. 7.
  constexpr float c1[8] = {1.0f,        0.98078528f, 0.9238795f,  0.83146961f,
                           0.70710677f, 0.55557023f, 0.38268343f, 0.19509032f};
  constexpr float s1[8] = {0.0f,        0.19509032f, 0.38268343f, 0.55557023f,
                           0.70710677f, 0.83146961f, 0.9238795f,  0.98078528f};
  constexpr float c3[8] = {1.0f,         0.83146961f,  0.38268343f, -0.19509032f,
                           -0.70710677f, -0.98078528f, -0.9238795f, -0.55557023f};
  constexpr float s3[8] = {0.0f,        0.55557023f, 0.9238795f,   0.98078528f,
                           0.70710677f, 0.19509032f, -0.38268343f, -0.83146961f};
  for (int p = 0; p < 8; p += W) {
    const int o = 2 * p;
    const typename Lanes::V a0 = Lanes::load(x + o), a1 = Lanes::load(x + 16 + o);
    const typename Lanes::V a2 = Lanes::load(x + 32 + o), a3 = Lanes::load(x + 48 + o);
    Lanes::store(x + o, Lanes::add(a0, a2));
    Lanes::store(x + 16 + o, Lanes::add(a1, a3));
    const typename Lanes::V d02 = Lanes::sub(a0, a2);
    const typename Lanes::V j13 = Lanes::timesI(Lanes::sub(a1, a3));
    float sin1[W], sin3[W];
    for (int l = 0; l < W; ++l) {
      sin1[l] = s * s1[p + l];
      sin3[l] = s * s3[p + l];
    }
    Lanes::store(x + 32 + o, Lanes::rotate(Sign > 0 ? Lanes::add(d02, j13) : Lanes::sub(d02, j13), c1 + p, sin1));
    Lanes::store(x + 48 + o, Lanes::rotate(Sign > 0 ? Lanes::sub(d02, j13) : Lanes::add(d02, j13), c3 + p, sin3));
  }
  Lanes::template leaf16<Sign>(x);
  Lanes::template leaf8<Sign>(x + 32);
  Lanes::template leaf8<Sign>(x + 48);
}

template <int Sign>
struct ComplexPasses {
  static constexpr int W = Lanes::kWidth;
  static constexpr int kMaxLevels = 32;

  // What every stage over blocks of one length shares: the twiddle vectors
  // of the points 0 .. 2W-1, their step to the next 2W points, and the
  // rotations the re-seeds start from. Computed once per transform and
  // length: the largest length from one exact sine and cosine, each half
  // length by squaring the rotations of the length above (in double
  // precision, so the squarings add no error a float could see).
  struct Level {
    typename Lanes::Twiddle first1, first3;    // points 0 .. W-1
    typename Lanes::Twiddle second1, second3;  // points W .. 2W-1
    typename Lanes::Step step1, step3;         // by 2W points
    Rotation lane1[W], lane3[W];               // w^l and w^3l, l < W
    Rotation stride1, stride3;                 // w^W and w^3W
  };

  static void finish(Level& level) {
    level.first1 = Lanes::seed(level.lane1);
    level.first3 = Lanes::seed(level.lane3);
    // The second group is the first turned by w^W (and w^3W), in float.
    level.second1 = Lanes::rotateTwiddle(level.first1, level.stride1);
    level.second3 = Lanes::rotateTwiddle(level.first3, level.stride3);
    level.step1 = Lanes::makeStep(times(level.stride1, level.stride1));
    level.step3 = Lanes::makeStep(times(level.stride3, level.stride3));
  }

  static void prepareLargest(Level& level, Rotation base) {
    const Rotation base3 = times(times(base, base), base);
    level.lane1[0] = level.lane3[0] = Rotation{1.0, 0.0};
    for (int l = 1; l < W; ++l) {
      level.lane1[l] = times(level.lane1[l - 1], base);
      level.lane3[l] = times(level.lane3[l - 1], base3);
    }
    level.stride1 = times(level.lane1[W - 1], base);
    level.stride3 = times(level.lane3[W - 1], base3);
    finish(level);
  }

  static Rotation square(Rotation r) { return {(r.c - r.s) * (r.c + r.s), 2.0 * r.c * r.s}; }

  static void prepareHalf(Level& level, const Level& above) {
    for (int l = 0; l < W; ++l) {
      level.lane1[l] = square(above.lane1[l]);
      level.lane3[l] = square(above.lane3[l]);
    }
    level.stride1 = square(above.stride1);
    level.stride3 = square(above.stride3);
    finish(level);
  }

  // One split-radix butterfly on W points from p; t1 and t3 are the
  // twiddles of those points.
  static inline void butterfly(float* x0, float* x1, float* x2, float* x3, std::size_t p,
                               const typename Lanes::Twiddle& t1, const typename Lanes::Twiddle& t3) {
    const std::size_t o = 2 * p;
    const typename Lanes::V a0 = Lanes::load(x0 + o), a1 = Lanes::load(x1 + o);
    const typename Lanes::V a2 = Lanes::load(x2 + o), a3 = Lanes::load(x3 + o);
    Lanes::store(x0 + o, Lanes::add(a0, a2));
    Lanes::store(x1 + o, Lanes::add(a1, a3));
    const typename Lanes::V d02 = Lanes::sub(a0, a2);
    const typename Lanes::V j13 = Lanes::timesI(Lanes::sub(a1, a3));
    const typename Lanes::V z1 = Sign > 0 ? Lanes::add(d02, j13) : Lanes::sub(d02, j13);
    const typename Lanes::V z3 = Sign > 0 ? Lanes::sub(d02, j13) : Lanes::add(d02, j13);
    Lanes::store(x2 + o, Lanes::cmul(z1, t1));
    Lanes::store(x3 + o, Lanes::cmul(z3, t3));
  }

  // Exact twiddles of the W points from p (p > 0, a multiple of W).
  static void reseed(std::size_t p, std::size_t length, const Level& level, typename Lanes::Twiddle& t1,
                     typename Lanes::Twiddle& t3) {
    const Rotation r1 = exactRotation(Sign * kTwoPi * static_cast<double>(p) / static_cast<double>(length));
    const Rotation r3 = times(times(r1, r1), r1);
    Rotation seed1[W], seed3[W];
    for (int l = 0; l < W; ++l) {
      seed1[l] = times(r1, level.lane1[l]);
      seed3[l] = times(r3, level.lane3[l]);
    }
    t1 = Lanes::seed(seed1);
    t3 = Lanes::seed(seed3);
  }

  // The stage over one block of `length` points (length / 4 a multiple of
  // 2W). Two groups of W points run side by side with their own twiddles, so
  // the latency of one twiddle step hides behind the other group's work.
  static void stage(float* x, std::size_t length, const Level& level) {
    const std::size_t q = length / 4;
    float* const x0 = x;
    float* const x1 = x + 2 * q;
    float* const x2 = x + 4 * q;
    float* const x3 = x + 6 * q;
    typename Lanes::Twiddle t1a = level.first1, t3a = level.first3;
    typename Lanes::Twiddle t1b = level.second1, t3b = level.second3;
    for (std::size_t p = 0; p < q; p += 2 * W) {
      if (p % kReseedInterval == 0 && p != 0) {
        reseed(p, length, level, t1a, t3a);
        reseed(p + W, length, level, t1b, t3b);
      }
      butterfly(x0, x1, x2, x3, p, t1a, t3a);
      butterfly(x0, x1, x2, x3, p + W, t1b, t3b);
      t1a = Lanes::advance(t1a, level.step1);
      t3a = Lanes::advance(t3a, level.step3);
      t1b = Lanes::advance(t1b, level.step1);
      t3b = Lanes::advance(t3b, level.step3);
    }
  }

  // A DFT of `length` = 2^bits points (at least 8) in bit-reversed output
  // order; levels[b] holds the constants of blocks of 2^b points (b >= 6).
  static void splitRadix(float* x, std::size_t length, int bits, const Level* levels) {
    if (bits == 5) return leaf32<Sign>(x);
    if (bits == 4) return Lanes::template leaf16<Sign>(x);
    if (bits == 3) return Lanes::template leaf8<Sign>(x);
    stage(x, length, levels[bits]);
    splitRadix(x, length / 2, bits - 1, levels);
    splitRadix(x + length, length / 4, bits - 2, levels);
    splitRadix(x + 3 * length / 2, length / 4, bits - 2, levels);
  }

  // The DFT of `points` complex values in natural order. `base` is
  // e^(Sign 2 pi i / points) when the caller has it.
  static void transform(float* x, std::size_t points, const Rotation* base = nullptr);
};

// Puts the output of a bit-reversed-order transform of 2^bits points
// (bits >= 4) in natural order. An index is (x, mid, y) with two-bit x and
// y; the value at (x, mid, y) belongs at (rev y, rev mid, rev x). The 16
// values with one `mid` are a 4 x 4 block of rows of four neighbours, so the
// blocks of mid and rev mid are exchanged, each transposed with rows and
// columns taken in the order (0, 2, 1, 3).
inline void bitReversePermute(float* x, std::size_t points, int bits) {
  const std::size_t stride = points / 2;  // floats between x and x + 1
  const int midBits = bits - 4;
  const std::size_t mids = std::size_t{1} << midBits;
  std::size_t reversedMid = 0;
  for (std::size_t mid = 0; mid < mids; ++mid) {
    if (mid <= reversedMid) {
      float* a = x + 8 * mid;
      float* b = x + 8 * reversedMid;
      const typename Lanes::Block fromA = Lanes::loadReversedTranspose(a, stride);
      if (a == b) {
        Lanes::storeReversedRows(a, stride, fromA);
      } else {
        const typename Lanes::Block fromB = Lanes::loadReversedTranspose(b, stride);
        Lanes::storeReversedRows(a, stride, fromB);
        Lanes::storeReversedRows(b, stride, fromA);
      }
    }
    std::size_t bit = mids >> 1;  // reversed increment
    while ((reversedMid & bit) != 0) {
      reversedMid ^= bit;
      bit >>= 1;
    }
    reversedMid |= bit;
  }
}

template <int Sign>
void ComplexPasses<Sign>::transform(float* x, std::size_t points, const Rotation* base) {
  switch (points) {
    case 1:
      return;
    case 2:
      _mm_storeu_ps(x, butterfly2(_mm_loadu_ps(x)));
      return;
    case 4: {
      __m128 r0 = _mm_loadu_ps(x), r1 = _mm_loadu_ps(x + 4);
      dft4<Sign>(r0, r1);
      _mm_storeu_ps(x, _mm_movelh_ps(r0, r1));      // (X0, X1)
      _mm_storeu_ps(x + 4, _mm_movehl_ps(r1, r0));  // (X2, X3)
      return;
    }
    case 8: {
      Lanes::template leaf8<Sign>(x);
      // Bit reversal of three bits: 1 <-> 4 and 3 <-> 6.
      const __m128 r0 = _mm_loadu_ps(x), r1 = _mm_loadu_ps(x + 4), r2 = _mm_loadu_ps(x + 8), r3 = _mm_loadu_ps(x + 12);
      _mm_storeu_ps(x, _mm_movelh_ps(r0, r2));
      _mm_storeu_ps(x + 4, _mm_movelh_ps(r1, r3));
      _mm_storeu_ps(x + 8, _mm_movehl_ps(r2, r0));
      _mm_storeu_ps(x + 12, _mm_movehl_ps(r3, r1));
      return;
    }
    default:
      break;
  }
  int bits = 0;
  while ((std::size_t{1} << bits) < points) ++bits;
  if (bits == 4) {
    Lanes::template leaf16<Sign>(x);
  } else if (bits == 5) {
    leaf32<Sign>(x);
  } else {
    Level levels[kMaxLevels];
    prepareLargest(levels[bits], base != nullptr ? *base : exactRotation(Sign * kTwoPi / static_cast<double>(points)));
    for (int b = bits - 1; b >= 6; --b) prepareHalf(levels[b], levels[b + 1]);
    splitRadix(x, points, bits, levels);
  }
  bitReversePermute(x, points, bits);
}

inline void complexTransform(float* data, std::size_t points, int direction) {
  if (direction >= 0)
    ComplexPasses<1>::transform(data, points);
  else
    ComplexPasses<-1>::transform(data, points);
}

// The complex entry point of one build (arguments already checked).
void complexEntry(int n, int direction, float* data) {
  complexTransform(data, static_cast<std::size_t>(n) / 2, direction);
}

