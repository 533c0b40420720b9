// The softmax routine. Three passes over the vector (maximum, exponential
// and sum, normalisation), plus a cut-off pass in mode 1. The exponential is
// multiply-only: e^-t ~ (1 + P1 t + P2 t^2)^16 with t = max - x clamped to 12,
// so an input more than 12 below the maximum weighs as one exactly 12 below.
// Lanes past n in the last register take no part: they are NEG in the
// maxima and 0 in the sums, and the padding of dst is written with 0.

#include <cstdint>
#include <cstring>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/KernelGenerators.h"
#include "engine/tensor/jit/SimdEmitter.h"

namespace morvanta {
namespace {

constexpr std::uint32_t kNegBits = 0xE0AD78ECu;  // -1e20
constexpr std::uint32_t kP1Bits = 0xBD7F964Eu;   // -0.0623992
constexpr std::uint32_t kP2Bits = 0x3AEC595Au;   // 0.0018032

float fromBits(std::uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

void* generateSoftmaxKernel(JitKernelCache& cache, int n, int mode) {
  ENGINE_CHECK(n >= 1, "kernels are generated for at least one element");
  ENGINE_CHECK(mode == 0 || mode == 1, "softmax mode is 0 or 1");
  const KernelIsa isa = KernelIsa::of(cache);
  KernelAssembler assembler(cache, mode == 0 ? "softmax" : "softmax cutoff", KernelKey::size(n));
  SimdEmitter simd(assembler, isa, isa.avx ? 32 : 16);
  const int lanes = simd.lanes();
  const int registers = (n + lanes - 1) / lanes;
  const int tailLanes = n % lanes;
  const int w = simd.width();

  const KernelArguments args =
      mode == 0
          ? assembler.beginFunction(KernelSignature::kTwoPointers, {"vdst", "vsrc"}, nullptr, isa.avx)
          : assembler.beginFunction(KernelSignature::kTwoPointersScalarToFloat, {"vdst", "vsrc"}, "clip", isa.avx);
  const asmjit::x86::Gp vdst = args.pointers[0];
  const asmjit::x86::Gp vsrc = args.pointers[1];

  using Vec = SimdEmitter::Vec;
  using Mem = SimdEmitter::Mem;
  const Mem neg = simd.constant(fromBits(kNegBits));
  const Mem one = simd.constant(1.0f);
  const Mem p1 = simd.constant(fromBits(kP1Bits));
  const Mem p2 = simd.constant(fromBits(kP2Bits));
  const Mem clamp = simd.constant(12.0f);
  std::uint32_t maskLanes[8] = {};
  std::uint32_t fillLanes[8] = {};
  for (int j = 0; j < lanes; ++j) {
    maskLanes[j] = j < tailLanes ? 0xFFFFFFFFu : 0u;
    fillLanes[j] = j < tailLanes ? 0u : kNegBits;
  }
  const Mem mask = simd.constantLanes(maskLanes);
  const Mem fill = simd.constantLanes(fillLanes);
  auto isTail = [tailLanes](bool last) { return last && tailLanes > 0; };

  Vec a = simd.newVec("A"), b = simd.newVec("B"), t = simd.newVec("T"), e = simd.newVec("E");
  Vec s1 = simd.newVec("S1"), s2 = simd.newVec("S2");
  auto byParity = [&](int j, const Vec& even, const Vec& odd) -> const Vec& { return (j % 2 == 0) ? even : odd; };

  assembler.comment("maximum pass");
  simd.loadConstant(a, neg);
  simd.loadConstant(b, neg);
  RegisterPass::emit(assembler.cc(), registers, {{vsrc, w}}, [&](const RegisterPass& pass, int j, bool last) {
    if (isTail(last)) {
      simd.load(t, pass.at(0, j));
      simd.bitAnd(t, t, mask);
      simd.add(t, t, fill);
      simd.max(a, a, t);
    } else {
      const Vec& m = byParity(j, a, b);
      simd.max(m, m, pass.at(0, j));
    }
  });
  simd.max(a, a, b);
  simd.horizontalMax(t, a);

  assembler.comment("exponential pass");
  simd.zero(s1);
  simd.zero(s2);
  RegisterPass::emit(assembler.cc(), registers, {{vsrc, w}, {vdst, w}},
                     [&](const RegisterPass& pass, int j, bool last) {
                       simd.sub(a, t, pass.at(0, j));
                       simd.min(a, a, clamp);
                       simd.loadConstant(e, p2);
                       simd.mulAdd(e, a, p1);
                       simd.mulAdd(e, a, one);
                       for (int square = 0; square < 4; ++square) simd.mul(e, e, e);
                       if (isTail(last)) simd.bitAnd(e, e, mask);
                       simd.store(pass.at(1, j), e);
                       const Vec& s = byParity(j, s1, s2);
                       simd.add(s, s, e);
                     });
  simd.add(s1, s1, s2);
  simd.horizontalSum(t, s1);
  simd.reciprocal(e, t);

  assembler.comment("normalising pass");
  if (mode == 1) {
    simd.loadConstant(s1, neg);
    simd.loadConstant(s2, neg);
  }
  RegisterPass::emit(assembler.cc(), registers, {{vdst, w}}, [&](const RegisterPass& pass, int j, bool last) {
    simd.mul(a, e, pass.at(0, j));
    simd.store(pass.at(0, j), a);
    if (mode == 1) {
      if (isTail(last)) {
        simd.bitAnd(a, a, mask);
        simd.add(a, a, fill);
      }
      const Vec& m = byParity(j, s1, s2);
      simd.max(m, m, a);
    }
  });
  if (mode == 0) return assembler.finish();

  assembler.comment("cut-off pass");
  simd.max(s1, s1, s2);
  simd.horizontalMax(t, s1);
  simd.broadcastScalar(b, args.scalar);
  simd.mul(t, t, b);
  simd.zero(s1);
  simd.zero(s2);
  RegisterPass::emit(assembler.cc(), registers, {{vdst, w}}, [&](const RegisterPass& pass, int j, bool) {
    simd.load(a, pass.at(0, j));
    simd.compare(b, a, t, kCompareNotLess);
    simd.bitAnd(a, a, b);
    simd.store(pass.at(0, j), a);
    const Vec& s = byParity(j, s1, s2);
    simd.add(s, s, a);
  });
  simd.add(s1, s1, s2);
  simd.horizontalSum(t, s1);
  asmjit::x86::Xmm result = assembler.cc().newXmmSs("ret");
  simd.copy(result, t.xmm());
  assembler.returnFloat(result);
  return assembler.finish();
}

}  // namespace morvanta
