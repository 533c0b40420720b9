// The real-transform passes of the in-place FFT; included right after
// FftPasses.inl by both builds (see there).
//
// Real transforms. With Z = the complex transform of z_j = a_2j + i a_2j+1
// (n = 2N reals), A = Z_k and B = conj(Z_(N-k)), the real spectrum is
//   X_k = A - Y,  X_(N-k) = conj(B + Y),  Y = (A - B) w,
//   w = (1 - sin phi)/2 + i cos(phi)/2 = (1 + i e^(i phi))/2,  phi = pi k / N.
// The inverse pass is the same with conj(w). k = 0 and k = N/2 are handled
// apart (Z_N/2 is already X_N/2).

// One pair (k, N - k) with the weights w = (wr, wi).
inline void realPair(float* a, std::size_t N, std::size_t k, float wr, float wi) {
  float* low = a + 2 * k;
  float* high = a + 2 * (N - k);
  const float xr = low[0] - high[0];
  const float xi = low[1] + high[1];
  const float yr = wr * xr - wi * xi;
  const float yi = wr * xi + wi * xr;
  low[0] -= yr;
  low[1] -= yi;
  high[0] += yr;
  high[1] -= yi;
}

// W pairs from k: Z_k .. Z_k+W-1 against Z_N-k-W+1 .. Z_N-k.
template <bool Inverse>
inline void realPairs(float* a, std::size_t N, std::size_t k, const typename Lanes::Twiddle& e) {
  const typename Lanes::Twiddle w = Lanes::template realWeights<Inverse>(e);
  float* low = a + 2 * k;
  float* high = a + 2 * (N - k - Lanes::kWidth + 1);
  const typename Lanes::V A = Lanes::load(low);
  const typename Lanes::V B = Lanes::conj(Lanes::reverse(Lanes::load(high)));
  const typename Lanes::V Y = Lanes::cmul(Lanes::sub(A, B), w);
  Lanes::store(low, Lanes::sub(A, Y));
  Lanes::store(high, Lanes::reverse(Lanes::conj(Lanes::add(B, Y))));
}

// base = e^(2 pi i / n).
template <bool Inverse>
inline void realPass(float* a, std::size_t n, Rotation base) {
  constexpr int W = Lanes::kWidth;
  const std::size_t N = n / 2;
  if (N < 4) return;
  const std::size_t last = N / 2 - 1;  // pairs k = 1 .. last
  // e^(i phi_k) for W neighbouring k, stepped 2W at a time in two streams;
  // exact at every re-seed (k - 1 a multiple of 128; at k = 1 the powers of
  // base are the exact values).
  Rotation lanes[2 * W + 1];
  lanes[0] = Rotation{1.0, 0.0};
  for (int l = 1; l <= 2 * W; ++l) lanes[l] = times(lanes[l - 1], base);
  const typename Lanes::Step step = Lanes::makeStep(lanes[2 * W]);
  typename Lanes::Twiddle ea{}, eb{};
  Rotation seed{1.0, 0.0};  // e^(i phi) at the last re-seed, k - 1 behind it
  std::size_t seedK = 0;
  std::size_t k = 1;
  for (; k + 2 * W - 1 <= last; k += 2 * W) {
    if ((k - 1) % kRealReseedInterval == 0) {
      seed = k == 1 ? base : exactRotation(kTwoPi * static_cast<double>(k) / static_cast<double>(n));
      seedK = k;
      Rotation seeds[2 * W];
      for (int l = 0; l < 2 * W; ++l) seeds[l] = times(seed, lanes[l]);
      ea = Lanes::seed(seeds);
      eb = Lanes::seed(seeds + W);
    }
    realPairs<Inverse>(a, N, k, ea);
    realPairs<Inverse>(a, N, k + W, eb);
    ea = Lanes::advance(ea, step);
    eb = Lanes::advance(eb, step);
  }
  // The few pairs left (fewer than 2W): rotations in double from the last
  // exact value (base itself when no vector ran).
  if (k > last) return;
  Rotation e = seedK == 0 ? power(base, k) : times(seed, power(base, k - seedK));
  for (; k <= last; ++k) {
    const float wr = static_cast<float>(0.5 - 0.5 * e.s);
    const float wi = static_cast<float>(Inverse ? -0.5 * e.c : 0.5 * e.c);
    realPair(a, N, k, wr, wi);
    e = times(e, base);
  }
}

inline void realTransform(float* a, std::size_t n, int direction) {
  // One exact rotation serves both the real pass (e^(2 pi i / n)) and the
  // complex transform of the n/2 pairs (its square).
  const Rotation base = n >= 8 ? exactRotation(kTwoPi / static_cast<double>(n)) : Rotation{1.0, 0.0};
  const Rotation forward = times(base, base);
  const Rotation backward{forward.c, -forward.s};
  if (direction >= 0) {
    if (n >= 4) ComplexPasses<1>::transform(a, n / 2, &forward);
    realPass<false>(a, n, base);
    const float sum = a[0] + a[1];
    const float difference = a[0] - a[1];
    a[0] = sum;
    a[1] = difference;
  } else {
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    realPass<true>(a, n, base);
    if (n >= 4) ComplexPasses<-1>::transform(a, n / 2, &backward);
  }
}

// The real entry point of one build (arguments already checked).
void realEntry(int n, int direction, float* data) { realTransform(data, static_cast<std::size_t>(n), direction); }
