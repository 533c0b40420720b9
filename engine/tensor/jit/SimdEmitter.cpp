/*
 * Emits vector operations into an asmjit compiler, choosing the instruction form from the
 * instruction sets and register width fixed at construction. Most arithmetic passes through
 * binary, which hides the difference between three-operand VEX and destructive two-operand SSE
 * instructions; the multiply-add and horizontal helpers build on the same choice. Because the SSE
 * forms overwrite their first operand, some register overlaps that work with AVX are not allowed
 * without it.
 */
#include "engine/tensor/jit/SimdEmitter.h"

#include <cstring>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/JitKernelCache.h"

namespace morvanta {

namespace x86 = asmjit::x86;
namespace Inst = asmjit::x86::Inst;

KernelIsa KernelIsa::of(const JitKernelCache& cache) {
  KernelIsa isa;
  isa.avx = cache.hasOption(CpuCaps::kAVX);
  // Masking these three with avx lets later code test fma or avx2 alone and still emit VEX
  // instructions.
  isa.avx2 = isa.avx && cache.hasOption(CpuCaps::kAVX2);
  isa.fma = isa.avx && cache.hasOption(CpuCaps::kFMA);
  isa.f16c = isa.avx && cache.hasOption(CpuCaps::kF16C);
  isa.sse41 = cache.hasOption(CpuCaps::kSSE41);
  isa.ssse3 = cache.hasOption(CpuCaps::kSSSE3);
  return isa;
}

SimdEmitter::SimdEmitter(KernelAssembler& assembler, const KernelIsa& isa, int widthBytes)
    : assembler_(assembler), cc_(assembler.cc()), isa_(isa), width_(widthBytes) {
  ENGINE_CHECK(widthBytes == 16 || (widthBytes == 32 && isa.avx), "256-bit registers need AVX");
}

SimdEmitter::Vec SimdEmitter::newVec(const char* name) {
  if (width_ == 32) return cc_.newYmmPs(name);
  return cc_.newXmmPs(name);
}

SimdEmitter::Mem SimdEmitter::constant(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // Eight lanes fill the widest register; constantLanes takes only the first width_ bytes, so a
  // 16-byte emitter uses four of them.
  std::uint32_t lanes[8];
  for (std::uint32_t& lane : lanes) lane = bits;
  return constantLanes(lanes);
}

SimdEmitter::Mem SimdEmitter::constantLanes(const std::uint32_t* lanes) {
  return assembler_.constant(lanes, static_cast<std::size_t>(width_));
}

void SimdEmitter::load(const Vec& dst, const Mem& src) {
  // The aligned move faults unless the address is a multiple of the register width, 16 or 32
  // bytes.
  cc_.emit(vex() ? Inst::kIdVmovaps : Inst::kIdMovaps, dst, src);
}

void SimdEmitter::loadConstant(const Vec& dst, const Mem& src) {
  cc_.emit(vex() ? Inst::kIdVmovups : Inst::kIdMovups, dst, src);
}

void SimdEmitter::store(const Mem& dst, const Vec& src) {
  cc_.emit(vex() ? Inst::kIdVmovaps : Inst::kIdMovaps, dst, src);
}

void SimdEmitter::copy(const Vec& dst, const Vec& src) {
  if (dst.id() != src.id()) cc_.emit(vex() ? Inst::kIdVmovaps : Inst::kIdMovaps, dst, src);
}

void SimdEmitter::zero(const Vec& dst) {
  if (vex())
    cc_.emit(Inst::kIdVxorps, dst, dst, dst);
  else
    cc_.emit(Inst::kIdXorps, dst, dst);
}

void SimdEmitter::binary(asmjit::InstId sseId, asmjit::InstId vexId, const Vec& dst, const Vec& a, const Operand& b,
                         bool commutative) {
  if (vex()) {
    cc_.emit(vexId, dst, a, b);
    return;
  }
  if (dst.id() == a.id()) {
    cc_.emit(sseId, dst, b);
    return;
  }
  // Here dst is also b, so moving a into dst first would destroy b. A commutative operation can
  // swap instead: add(x, y, x) becomes addps x, y, while sub(x, y, x) ends at the check. AVX runs
  // return earlier and never reach it.
  if (b.isReg() && b.id() == dst.id()) {
    ENGINE_CHECK(commutative, "SSE form would overwrite its second operand");
    cc_.emit(sseId, dst, a);
    return;
  }
  cc_.emit(Inst::kIdMovaps, dst, a);
  // A memory operand of a legacy SSE arithmetic instruction must be 16-byte aligned; the VEX forms
  // have no such rule.
  cc_.emit(sseId, dst, b);
}

void SimdEmitter::add(const Vec& d, const Vec& a, const Operand& b) {
  binary(Inst::kIdAddps, Inst::kIdVaddps, d, a, b, true);
}
void SimdEmitter::sub(const Vec& d, const Vec& a, const Operand& b) {
  binary(Inst::kIdSubps, Inst::kIdVsubps, d, a, b, false);
}
void SimdEmitter::mul(const Vec& d, const Vec& a, const Operand& b) {
  binary(Inst::kIdMulps, Inst::kIdVmulps, d, a, b, true);
}
void SimdEmitter::div(const Vec& d, const Vec& a, const Operand& b) {
  binary(Inst::kIdDivps, Inst::kIdVdivps, d, a, b, false);
}
// max and min are not commutative for NaN and signed zeros: the second
// operand wins on equality, as the scalar oracle's argument order expects.
void SimdEmitter::max(const Vec& d, const Vec& a, const Operand& b) {
  binary(Inst::kIdMaxps, Inst::kIdVmaxps, d, a, b, false);
}
void SimdEmitter::min(const Vec& d, const Vec& a, const Operand& b) {
  binary(Inst::kIdMinps, Inst::kIdVminps, d, a, b, false);
}
void SimdEmitter::bitAnd(const Vec& d, const Vec& a, const Operand& b) {
  binary(Inst::kIdAndps, Inst::kIdVandps, d, a, b, true);
}
void SimdEmitter::bitAndNot(const Vec& d, const Vec& a, const Operand& b) {
  binary(Inst::kIdAndnps, Inst::kIdVandnps, d, a, b, false);
}
void SimdEmitter::bitOr(const Vec& d, const Vec& a, const Operand& b) {
  binary(Inst::kIdOrps, Inst::kIdVorps, d, a, b, true);
}

void SimdEmitter::reciprocal(const Vec& dst, const Vec& src) {
  cc_.emit(vex() ? Inst::kIdVrcpps : Inst::kIdRcpps, dst, src);
}

void SimdEmitter::broadcastScalar(const Vec& dst, const Xmm& src) {
  if (isa_.avx2) {
    // The register-source form of vbroadcastss needs AVX2; plain AVX can broadcast only from
    // memory, hence the shuffle below.
    cc_.emit(Inst::kIdVbroadcastss, dst, src);
  } else if (vex()) {
    cc_.emit(Inst::kIdVshufps, dst.xmm(), src, src, asmjit::Imm(0));
    // The 128-bit shuffle filled the lower half and cleared the upper, so the lower half is copied
    // up.
    if (width_ == 32) cc_.emit(Inst::kIdVinsertf128, dst, dst, dst.xmm(), asmjit::Imm(1));
  } else {
    cc_.emit(Inst::kIdMovaps, dst, src);
    cc_.emit(Inst::kIdShufps, dst, dst, asmjit::Imm(0));
  }
}

void SimdEmitter::mulAdd(const Vec& a, const Vec& b, const Operand& c) {
  if (isa_.fma) {
    // FMA rounds once where the pair below rounds twice, so the last bit may differ between
    // machines.
    cc_.emit(Inst::kIdVfmadd213ps, a, b, c);
  } else {
    // Overwrites a before c is read, so c must not be the same register as a.
    mul(a, a, b);
    add(a, a, c);
  }
}

void SimdEmitter::mulAddTo(const Vec& a, const Vec& b, const Operand& c, const Vec& scratch) {
  if (isa_.fma) {
    cc_.emit(Inst::kIdVfmadd231ps, a, b, c);
    return;
  }
  // scratch must not be a, whose old value the addition still needs. If scratch is b, treat b as
  // lost, although the FMA form leaves it intact.
  mul(scratch, b, c);
  add(a, a, scratch);
}

void SimdEmitter::compare(const Vec& dst, const Vec& a, const Operand& b, int predicate) {
  if (vex()) {
    cc_.emit(Inst::kIdVcmpps, dst, a, b, asmjit::Imm(predicate));
    return;
  }
  // Without AVX, dst must not be b, since this copy would replace b before the comparison reads
  // it.
  copy(dst, a);
  cc_.emit(Inst::kIdCmpps, dst, b, asmjit::Imm(predicate));
}

// Folds the lanes by combining the register with shuffled copies of itself, halving the distinct
// values each time. t and v must be different registers.
void SimdEmitter::horizontal(asmjit::InstId sseId, asmjit::InstId vexId, const Vec& t, const Vec& v) {
  if (vex()) {
    // Within each 128-bit half, 0xB1 swaps neighbours and 0x4E swaps pairs. Summing 1, 2, 3, 4
    // gives 3, 3, 7, 7 and then 10 in every lane.
    cc_.emit(Inst::kIdVpermilps, t, v, asmjit::Imm(0xB1));
    cc_.emit(vexId, v, v, t);
    cc_.emit(Inst::kIdVpermilps, t, v, asmjit::Imm(0x4E));
    cc_.emit(vexId, v, v, t);
    if (width_ == 32) {
      // vpermilps cannot cross the 128-bit halves, so a swap of the halves joins their two
      // results: 10 and 26 become 36 everywhere.
      cc_.emit(Inst::kIdVperm2f128, t, v, v, asmjit::Imm(1));
      cc_.emit(vexId, t, t, v);
    } else {
      copy(t, v);
    }
    return;
  }
  cc_.emit(Inst::kIdMovaps, t, v);
  // Pairs are swapped first here: 1, 2, 3, 4 gives 4, 6, 4, 6 and then 10. The additions group
  // differently from the AVX form, so a sum may round differently.
  cc_.emit(Inst::kIdShufps, t, t, asmjit::Imm(0x4E));
  cc_.emit(sseId, t, v);
  cc_.emit(Inst::kIdMovaps, v, t);
  cc_.emit(Inst::kIdShufps, v, v, asmjit::Imm(0xB1));
  cc_.emit(sseId, t, v);
}

void SimdEmitter::horizontalMax(const Vec& t, const Vec& v) { horizontal(Inst::kIdMaxps, Inst::kIdVmaxps, t, v); }
void SimdEmitter::horizontalSum(const Vec& t, const Vec& v) { horizontal(Inst::kIdAddps, Inst::kIdVaddps, t, v); }

}  // namespace morvanta
