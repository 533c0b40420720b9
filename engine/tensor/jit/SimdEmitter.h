#pragma once

// Instruction helpers shared by the element-wise, activation and conversion
// generators. One SimdEmitter emits either VEX (AVX) or legacy SSE forms for
// one register width, so a generator is written once for every tier:
// three-operand calls become a move and a two-operand instruction without
// AVX, and the multiply-add forms use FMA only when it is present.
// Internal to engine/tensor/jit.

#include <cstdint>
#include <initializer_list>

#include "engine/tensor/jit/AsmjitWrapper.h"

namespace morvanta {

// Instruction sets a generator may use (from the cache's option word).
struct KernelIsa {
  bool avx = false;
  bool avx2 = false;
  bool fma = false;
  bool f16c = false;
  bool sse41 = false;
  bool ssse3 = false;

  static KernelIsa of(const JitKernelCache& cache);
};

// Comparison predicates of cmpps.
inline constexpr int kCompareLess = 1;
inline constexpr int kCompareNotLess = 5;

class SimdEmitter {
 public:
  using Vec = asmjit::x86::Vec;
  using Xmm = asmjit::x86::Xmm;
  using Mem = asmjit::x86::Mem;
  using Operand = asmjit::Operand;

  // widthBytes is 32 (needs AVX) or 16; vex says whether VEX encodings are used.
  SimdEmitter(KernelAssembler& assembler, const KernelIsa& isa, int widthBytes);

  int width() const { return width_; }
  int lanes() const { return width_ / 4; }
  bool vex() const { return isa_.avx; }
  const KernelIsa& isa() const { return isa_; }
  asmjit::x86::Compiler& cc() { return cc_; }

  Vec newVec(const char* name);
  // A full register of equal float lanes, or of the given lane bit patterns.
  Mem constant(float value);
  Mem constantLanes(const std::uint32_t* lanes);

  void load(const Vec& dst, const Mem& src);          // aligned
  void loadConstant(const Vec& dst, const Mem& src);  // any alignment
  void store(const Mem& dst, const Vec& src);         // aligned
  void copy(const Vec& dst, const Vec& src);
  void zero(const Vec& dst);

  // dst = a op b, b a register or memory.
  void add(const Vec& dst, const Vec& a, const Operand& b);
  void sub(const Vec& dst, const Vec& a, const Operand& b);
  void mul(const Vec& dst, const Vec& a, const Operand& b);
  void div(const Vec& dst, const Vec& a, const Operand& b);
  void max(const Vec& dst, const Vec& a, const Operand& b);
  void min(const Vec& dst, const Vec& a, const Operand& b);
  void bitAnd(const Vec& dst, const Vec& a, const Operand& b);
  void bitAndNot(const Vec& dst, const Vec& a, const Operand& b);  // ~a & b
  void bitOr(const Vec& dst, const Vec& a, const Operand& b);
  void reciprocal(const Vec& dst, const Vec& src);  // about 12 bits

  // Every lane of dst takes the scalar in lane 0 of src.
  void broadcastScalar(const Vec& dst, const Xmm& src);
  // a = a * b + c.
  void mulAdd(const Vec& a, const Vec& b, const Operand& c);
  // a = a + b * c; `scratch` may be b.
  void mulAddTo(const Vec& a, const Vec& b, const Operand& c, const Vec& scratch);
  // dst = all ones where the predicate holds for (a, b).
  void compare(const Vec& dst, const Vec& a, const Operand& b, int predicate);
  // Every lane of t becomes the maximum (sum) of v's lanes; v is overwritten.
  void horizontalMax(const Vec& t, const Vec& v);
  void horizontalSum(const Vec& t, const Vec& v);

 private:
  // dst = a op b with the VEX form, or a move and the SSE form.
  void binary(asmjit::InstId sseId, asmjit::InstId vexId, const Vec& dst, const Vec& a, const Operand& b,
              bool commutative);
  void horizontal(asmjit::InstId sseId, asmjit::InstId vexId, const Vec& t, const Vec& v);

  KernelAssembler& assembler_;
  asmjit::x86::Compiler& cc_;
  KernelIsa isa_;
  int width_;
};

// Walks `steps` register-sized steps over a set of pointers. Up to
// kMaxUnrolledSteps steps are emitted straight-line; more become a counted
// loop over blocks of 8 steps plus an unrolled remainder of 1 to 8 steps, so
// a routine stays small for any size. Step indices given to the body keep
// their parity in both forms and the last step is always emitted apart, so
// the results do not depend on the form.
class RegisterPass {
 public:
  static constexpr int kMaxUnrolledSteps = 64;
  static constexpr int kBlockSteps = 8;

  struct Stream {
    asmjit::x86::Gp base;
    int bytesPerStep;
  };

  // The memory operand of stream `s` at step j (plus `extraBytes`).
  asmjit::x86::Mem at(int s, int j, int extraBytes = 0) const {
    return asmjit::x86::ptr(current_[s].base, j * current_[s].bytesPerStep + extraBytes);
  }

  // body(const RegisterPass& pass, int j, bool last) emits one step.
  template <typename Body>
  static void emit(asmjit::x86::Compiler& cc, int steps, std::initializer_list<Stream> streams, Body&& body);

 private:
  static constexpr int kMaxStreams = 3;
  Stream current_[kMaxStreams];
  int streamCount_ = 0;
};

template <typename Body>
void RegisterPass::emit(asmjit::x86::Compiler& cc, int steps, std::initializer_list<Stream> streams, Body&& body) {
  RegisterPass pass;
  for (const Stream& stream : streams) pass.current_[pass.streamCount_++] = stream;
  if (steps <= kMaxUnrolledSteps) {
    for (int j = 0; j < steps; ++j) body(pass, j, j == steps - 1);
    return;
  }
  // Working copies of the pointers advance block by block.
  for (int s = 0; s < pass.streamCount_; ++s) {
    asmjit::x86::Gp cursor = cc.newIntPtr("cursor");
    cc.mov(cursor, pass.current_[s].base);
    pass.current_[s].base = cursor;
  }
  const int blocks = (steps - 1) / kBlockSteps;
  const int remainder = steps - blocks * kBlockSteps;
  asmjit::x86::Gp counter = cc.newIntPtr("blocks");
  cc.mov(counter, asmjit::Imm(blocks));
  asmjit::Label loop = cc.newLabel();
  cc.bind(loop);
  for (int j = 0; j < kBlockSteps; ++j) body(pass, j, false);
  for (int s = 0; s < pass.streamCount_; ++s)
    cc.add(pass.current_[s].base, asmjit::Imm(kBlockSteps * pass.current_[s].bytesPerStep));
  cc.sub(counter, asmjit::Imm(1));
  cc.jnz(loop);
  for (int j = 0; j < remainder; ++j) body(pass, j, j == remainder - 1);
}

}  // namespace morvanta
