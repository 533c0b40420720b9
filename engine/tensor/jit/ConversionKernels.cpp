// Conversions for the half-precision and quantized matrices: one stored line
// of halves to floats, floats to saturated 16-bit integers with a scale, and
// 16-bit integers back to floats times a per-element scale.

#include <cstdint>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/KernelGenerators.h"
#include "engine/tensor/jit/SimdEmitter.h"

namespace morvanta {
namespace {

namespace x86 = asmjit::x86;
namespace Inst = asmjit::x86::Inst;
using Vec = SimdEmitter::Vec;

// The integer routines use 256-bit registers only with AVX2.
int integerWidth(const KernelIsa& isa) { return isa.avx2 ? 32 : 16; }

}  // namespace

void* generateHalfLineKernel(JitKernelCache& cache, int n) {
  ENGINE_CHECK(n >= 1, "kernels are generated for at least one element");
  const KernelIsa isa = KernelIsa::of(cache);
  ENGINE_CHECK(isa.avx && isa.f16c, "the half line conversion needs AVX and F16C");
  KernelAssembler assembler(cache, "half line", KernelKey::size(n));
  SimdEmitter simd(assembler, isa, 32);
  const KernelArguments args = assembler.beginFunction(KernelSignature::kTwoPointers, {"vdst", "vsrc"}, nullptr, true);
  assembler.comment("8 halves to 8 floats per register");
  Vec y = simd.newVec("y");
  const int registers = (n + 7) / 8;
  RegisterPass::emit(assembler.cc(), registers, {{args.pointers[0], 32}, {args.pointers[1], 16}},
                     [&](const RegisterPass& pass, int j, bool) {
                       assembler.cc().emit(Inst::kIdVcvtph2ps, y, pass.at(1, j));
                       simd.store(pass.at(0, j), y);
                     });
  return assembler.finish();
}

void* generateQuantizeKernel(JitKernelCache& cache, int n) {
  ENGINE_CHECK(n >= 1, "kernels are generated for at least one element");
  const KernelIsa isa = KernelIsa::of(cache);
  KernelAssembler assembler(cache, "quantize input", KernelKey::size(n));
  const int w = integerWidth(isa);
  SimdEmitter simd(assembler, isa, w);
  x86::Compiler& cc = assembler.cc();
  const KernelArguments args =
      assembler.beginFunction(KernelSignature::kTwoPointersScalar, {"vdst", "vsrc"}, "scale", isa.avx);
  // Products are limited to the 16-bit range before the conversion: beyond
  // +-2^31 the conversion gives the integer indefinite value, which the pack
  // would turn into -32768 even for large positive products.
  const SimdEmitter::Mem upper = simd.constant(32767.0f);
  const SimdEmitter::Mem lower = simd.constant(-32768.0f);
  assembler.comment("saturate16(round(x * scale)), two float registers per store");
  Vec s = simd.newVec("s"), a = simd.newVec("a"), b = simd.newVec("b");
  simd.broadcastScalar(s, args.scalar);
  auto convert = [&](const Vec& v, const SimdEmitter::Mem& src) {
    simd.load(v, src);
    simd.mul(v, v, s);
    simd.min(v, v, upper);
    simd.max(v, v, lower);
    cc.emit(simd.vex() ? Inst::kIdVcvtps2dq : Inst::kIdCvtps2dq, v, v);
  };
  const int registers = (n + simd.lanes() - 1) / simd.lanes();
  const int pairs = (registers + 1) / 2;
  RegisterPass::emit(cc, pairs, {{args.pointers[0], w}, {args.pointers[1], 2 * w}},
                     [&](const RegisterPass& pass, int j, bool) {
                       convert(a, pass.at(1, j));
                       convert(b, pass.at(1, j, w));
                       if (simd.vex())
                         cc.emit(Inst::kIdVpackssdw, a, a, b);
                       else
                         cc.emit(Inst::kIdPackssdw, a, b);
                       // The in-lane pack leaves the 64-bit quarters in the order 0, 2, 1, 3.
                       if (w == 32) cc.emit(Inst::kIdVpermq, a, a, asmjit::Imm(0xD8));
                       cc.emit(simd.vex() ? Inst::kIdVmovdqa : Inst::kIdMovdqa, pass.at(0, j), a);
                     });
  return assembler.finish();
}

void* generateScaleOutputKernel(JitKernelCache& cache, int n, bool accumulate) {
  ENGINE_CHECK(n >= 1, "kernels are generated for at least one element");
  const KernelIsa isa = KernelIsa::of(cache);
  KernelAssembler assembler(cache, "scale output", KernelKey::sizeFlag(n, accumulate));
  const int w = integerWidth(isa);
  SimdEmitter simd(assembler, isa, w);
  x86::Compiler& cc = assembler.cc();
  const KernelArguments args =
      assembler.beginFunction(KernelSignature::kThreePointers, {"vdst", "vsrc", "vscale"}, nullptr, isa.avx);
  assembler.comment(accumulate ? "dst += int16 x scale" : "dst = int16 x scale");
  Vec v = simd.newVec("v"), d = simd.newVec("d");
  auto widen = [&](const SimdEmitter::Mem& src) {
    if (simd.vex()) {
      cc.emit(Inst::kIdVpmovsxwd, v, src);
    } else if (isa.sse41) {
      cc.emit(Inst::kIdPmovsxwd, v, src);
    } else {
      // Each 16-bit value doubled into a 32-bit lane, then shifted down with its sign.
      cc.emit(Inst::kIdMovq, v, src);
      cc.emit(Inst::kIdPunpcklwd, v, v);
      cc.emit(Inst::kIdPsrad, v, asmjit::Imm(16));
    }
    cc.emit(simd.vex() ? Inst::kIdVcvtdq2ps : Inst::kIdCvtdq2ps, v, v);
  };
  const int registers = (n + simd.lanes() - 1) / simd.lanes();
  RegisterPass::emit(cc, registers, {{args.pointers[0], w}, {args.pointers[1], w / 2}, {args.pointers[2], w}},
                     [&](const RegisterPass& pass, int j, bool) {
                       widen(pass.at(1, j));
                       if (accumulate) {
                         simd.load(d, pass.at(0, j));
                         simd.mulAddTo(d, v, pass.at(2, j), v);
                         simd.store(pass.at(0, j), d);
                       } else {
                         simd.mul(v, v, pass.at(2, j));
                         simd.store(pass.at(0, j), v);
                       }
                     });
  return assembler.finish();
}

}  // namespace morvanta
