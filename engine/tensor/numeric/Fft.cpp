#include "engine/tensor/numeric/Fft.h"

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/cpu/HostFeatures.h"
#include "engine/tensor/numeric/FftVariants.h"

namespace morvanta {
namespace {

void checkLength(int n, const float* data) {
  ENGINE_CHECK(n >= 2 && (n & (n - 1)) == 0, "FFT length must be a power of two of at least 2");
  ENGINE_CHECK(data != nullptr, "FFT needs its buffer");
}

}  // namespace

const FftVariant& hostFft() {
  static const FftVariant& chosen = hostSupportsAvx2Fma() ? avx2Fft() : sse2Fft();
  return chosen;
}

void complexFft(int n, int direction, float* data) {
  checkLength(n, data);
  hostFft().complexFft(n, direction, data);
}

void realFft(int n, int direction, float* data) {
  checkLength(n, data);
  hostFft().realFft(n, direction, data);
}

}  // namespace morvanta
