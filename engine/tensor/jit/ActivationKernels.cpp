// The rectifier, the slope activation and the two smooth activations.
//
// The smooth activations evaluate p = 1 + c1 t + c2 t^2 + c3 t^4 with t = |x|,
// which approximates e^t (tanh) or e^(t/2) (sigmoid), take its approximate
// reciprocal, pick by the sign of x, and square: e ~ e^-2x (tanh) or e^-x
// (sigmoid). Then tanh = (1 - e) / (1 + e) and sigmoid ~ 1 / (1 + e).
// t is clamped first (to 5 for tanh, 10 for the sigmoid: both functions are
// within 2e-4 of their limits there), so the powers of t can never overflow
// and every finite input gives a finite result.

#include <cstdint>
#include <cstring>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/KernelGenerators.h"
#include "engine/tensor/jit/SimdEmitter.h"

namespace morvanta {
namespace {

using Vec = SimdEmitter::Vec;

struct SmoothCoefficients {
  std::uint32_t first, second, third;
  float clamp;
};

constexpr SmoothCoefficients kSmooth[2] = {
    {0x3EFBFC65u, 0x3E194AF5u, 0x3C060568u, 10.0f},  // sigmoid: 0.49215999, 0.1497, 0.00818
    {0x3F7BFBBDu, 0x3F198F1Du, 0x3E060807u, 5.0f},   // tanh: 0.98430997, 0.59983999, 0.13089
};

float fromBits(std::uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The frame of a one-source activation: vdst, vsrc and optionally a scalar.
struct UnaryFrame {
  UnaryFrame(JitKernelCache& cache, const char* name, int n, bool scalar)
      : isa(KernelIsa::of(cache)), assembler(cache, name, KernelKey::size(n)), simd(assembler, isa, isa.avx ? 32 : 16) {
    ENGINE_CHECK(n >= 1, "kernels are generated for at least one element");
    registers = (n + simd.lanes() - 1) / simd.lanes();
    args = scalar ? assembler.beginFunction(KernelSignature::kTwoPointersScalar, {"vdst", "vsrc"}, "slope", isa.avx)
                  : assembler.beginFunction(KernelSignature::kTwoPointers, {"vdst", "vsrc"}, nullptr, isa.avx);
  }

  template <typename Body>
  void forEachRegister(Body&& body) {
    const int w = simd.width();
    RegisterPass::emit(assembler.cc(), registers, {{args.pointers[0], w}, {args.pointers[1], w}},
                       [&](const RegisterPass& pass, int j, bool) { body(pass.at(0, j), pass.at(1, j)); });
  }

  KernelIsa isa;
  KernelAssembler assembler;
  SimdEmitter simd;
  int registers = 0;
  KernelArguments args;
};

}  // namespace

void* generateReluKernel(JitKernelCache& cache, int n) {
  UnaryFrame frame(cache, "relu", n, false);
  SimdEmitter& simd = frame.simd;
  Vec z = simd.newVec("z"), v = simd.newVec("v");
  simd.zero(z);
  frame.forEachRegister([&](const SimdEmitter::Mem& dst, const SimdEmitter::Mem& src) {
    simd.max(v, z, src);
    simd.store(dst, v);
  });
  return frame.assembler.finish();
}

void* generateLeakyReluKernel(JitKernelCache& cache, int n) {
  UnaryFrame frame(cache, "leaky relu", n, true);
  SimdEmitter& simd = frame.simd;
  frame.assembler.comment("dst = max(x, 0) + slope * min(x, 0)");
  Vec z = simd.newVec("z"), p = simd.newVec("p"), x = simd.newVec("x"), m = simd.newVec("m");
  simd.zero(z);
  simd.broadcastScalar(p, frame.args.scalar);
  frame.forEachRegister([&](const SimdEmitter::Mem& dst, const SimdEmitter::Mem& src) {
    simd.load(x, src);
    simd.compare(m, x, z, kCompareLess);
    simd.bitAnd(m, m, x);
    simd.max(x, x, z);
    simd.mulAddTo(x, m, p, m);
    simd.store(dst, x);
  });
  return frame.assembler.finish();
}

void* generateSmoothActivationKernel(JitKernelCache& cache, int n, int variant) {
  ENGINE_CHECK(variant == kSigmoidVariant || variant == kTanhVariant, "smooth activation variant is 0 or 1");
  UnaryFrame frame(cache, variant == kTanhVariant ? "tanh" : "sigmoid", n, false);
  SimdEmitter& simd = frame.simd;
  const SmoothCoefficients& c = kSmooth[variant];
  const SimdEmitter::Mem absMask = simd.constant(fromBits(0x7FFFFFFFu));
  const SimdEmitter::Mem one = simd.constant(1.0f);
  const SimdEmitter::Mem clamp = simd.constant(c.clamp);
  const SimdEmitter::Mem first = simd.constant(fromBits(c.first));
  const SimdEmitter::Mem second = simd.constant(fromBits(c.second));
  const SimdEmitter::Mem third = simd.constant(fromBits(c.third));

  Vec z = simd.newVec("z"), x = simd.newVec("x"), t = simd.newVec("t"), q = simd.newVec("q");
  Vec p = simd.newVec("p"), r = simd.newVec("r"), m = simd.newVec("m"), y = simd.newVec("y");
  simd.zero(z);
  frame.assembler.comment(variant == kTanhVariant ? "tanh: t = min(|x|, 5), p ~ e^t, e ~ e^-2x, (1 - e) / (1 + e)"
                                                  : "sigmoid: t = min(|x|, 10), p ~ e^(t/2), e ~ e^-x, 1 / (1 + e)");
  frame.forEachRegister([&](const SimdEmitter::Mem& dst, const SimdEmitter::Mem& src) {
    simd.load(x, src);
    simd.bitAnd(t, x, absMask);
    simd.min(t, t, clamp);
    simd.mul(q, t, t);
    simd.loadConstant(p, third);
    simd.mulAdd(p, q, second);
    simd.mulAdd(p, t, first);
    simd.mulAdd(p, t, one);
    simd.reciprocal(r, p);
    // p where x < 0, else 1/p; squared
    simd.compare(m, x, z, kCompareLess);
    simd.bitAnd(p, p, m);
    simd.bitAndNot(m, m, r);
    simd.bitOr(p, p, m);
    simd.mul(p, p, p);
    if (variant == kTanhVariant) {
      simd.loadConstant(y, one);
      simd.sub(y, y, p);
      simd.add(p, p, one);
      simd.div(y, y, p);
    } else {
      simd.add(p, p, one);
      simd.reciprocal(y, p);
    }
    simd.store(dst, y);
  });
  return frame.assembler.finish();
}

}  // namespace morvanta
