/*
 * Emits the instructions that multiply a register of weights by one broadcast input and gather the
 * products in an accumulator. The constructor fixes the register width from the element type and
 * instruction sets, and every later choice of instruction follows from those. A caller broadcasts
 * an input, then emits a first multiply or a multiply-add for each register of weights. Half and
 * 8-bit weights are widened on the way, and multiply-adds share one scratch register. Nothing is
 * computed here; the arithmetic happens when the generated routine runs.
 */
#include "engine/tensor/jit/ProductEmitter.h"

#include <cstdint>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

namespace x86 = asmjit::x86;
namespace Inst = asmjit::x86::Inst;

namespace {

// The explicit size tells the assembler how many bytes to read; movsx, for one, has both 8-bit and
// 16-bit sources.
x86::Mem sized(const x86::Mem& mem, std::uint32_t bytes) {
  x86::Mem m = mem;
  m.setSize(bytes);
  return m;
}

}  // namespace

ProductEmitter::ProductEmitter(KernelAssembler& assembler, const KernelIsa& isa, MatrixElement type)
    : assembler_(assembler), cc_(assembler.cc()), isa_(isa), type_(type) {
  switch (type) {
    case MatrixElement::kFloat:
      width_ = isa.avx ? 32 : 16;
      break;
    case MatrixElement::kHalf:
      ENGINE_CHECK(isa.avx && isa.f16c, "half-precision weights need AVX and F16C");
      width_ = 32;
      break;
    case MatrixElement::kQ15:
    case MatrixElement::kInt8:
      ENGINE_CHECK(isa.ssse3, "integer weights need SSSE3");
      ENGINE_CHECK(type == MatrixElement::kQ15 || isa.sse41, "8-bit weights need SSE4.1");
      // AVX alone has no 256-bit integer arithmetic, so integer types stay at 16 bytes until AVX2,
      // though they still use the AVX encodings.
      width_ = isa.avx2 ? 32 : 16;
      break;
    default:
      ENGINE_CHECK(false, "matrix element type must be 0 to 3");
  }
  // Has to follow the switch, because newVec picks the register class from width_.
  broadcast_ = newVec("input");
  scratch_ = newVec("product");
  if (integer()) {
    if (isa_.avx2) {
      std::uint32_t lanes[8];
      for (std::uint32_t& lane : lanes) lane = 0x80018001u;  // -32767 in every 16-bit lane
      clampConstant_ = assembler_.constant(lanes, sizeof lanes);
    } else {
      word_ = cc_.newGpd("word");
      wordFloor_ = cc_.newGpd("wordFloor");
      // Emitted once, at the point where the emitter is constructed, so construction must come
      // before any loop or branch that broadcasts. The limit sits in a register because cmov takes
      // no immediate.
      cc_.mov(wordFloor_, asmjit::Imm(-32767));
    }
  }
}

int ProductEmitter::weightBytes() const {
  switch (type_) {
    case MatrixElement::kFloat:
      return 4;
    case MatrixElement::kHalf:
    case MatrixElement::kQ15:
      return 2;
    case MatrixElement::kInt8:
      return 1;
  }
  return 0;
}

ProductEmitter::Vec ProductEmitter::newVec(const char* name) {
  if (width_ == 32) return cc_.newYmm(name);
  return cc_.newXmm(name);
}

void ProductEmitter::broadcastInputTo(const Vec& b, const Mem& src) {
  if (!integer()) {
    if (isa_.avx) {
      cc_.emit(Inst::kIdVbroadcastss, b, sized(src, 4));
    } else {
      cc_.emit(Inst::kIdMovss, b, sized(src, 4));
      cc_.emit(Inst::kIdShufps, b, b, asmjit::Imm(0));
    }
    return;
  }
  if (isa_.avx2) {
    cc_.emit(Inst::kIdVpbroadcastw, b, sized(src, 2));
    // Raises -32768 to -32767 and leaves other inputs alone. With a weight of -32768 the rounded
    // product is then (1073709056 + 16384) >> 15 = 32767, which still fits in 16 bits.
    cc_.emit(Inst::kIdVpmaxsw, b, b, clampConstant_);
    return;
  }
  // Through a general register: the limit to -32767 is a compare and a move.
  cc_.movsx(word_, sized(src, 2));
  cc_.cmp(word_, wordFloor_);
  cc_.cmovl(word_, wordFloor_);
  const Vec x = b.xmm();
  if (isa_.avx) {
    cc_.emit(Inst::kIdVmovd, x, word_);
    // 0xE0 copies word 0 into word 1, and the next shuffle repeats that pair across the register:
    // input 5 gives 0x00050005 in all four 32-bit lanes.
    cc_.emit(Inst::kIdVpshuflw, x, x, asmjit::Imm(0xE0));
    cc_.emit(Inst::kIdVpshufd, x, x, asmjit::Imm(0));
  } else {
    cc_.emit(Inst::kIdMovd, x, word_);
    cc_.emit(Inst::kIdPshuflw, x, x, asmjit::Imm(0xE0));
    cc_.emit(Inst::kIdPshufd, x, x, asmjit::Imm(0));
  }
}

// Fills t from a memory operand half its size. An 8-bit code is sign-extended and shifted to the
// top of its lane, so -3 becomes -768 and can go through the same Q15 multiply as 16-bit codes.
void ProductEmitter::widen(const Vec& t, const Mem& weights) {
  if (type_ == MatrixElement::kHalf) {
    cc_.emit(Inst::kIdVcvtph2ps, t, weights);
    return;
  }
  if (isa_.avx) {
    cc_.emit(Inst::kIdVpmovsxbw, t, weights);
    cc_.emit(Inst::kIdVpsllw, t, t, asmjit::Imm(8));
  } else {
    cc_.emit(Inst::kIdPmovsxbw, t, weights);
    cc_.emit(Inst::kIdPsllw, t, asmjit::Imm(8));
  }
}

// Puts one register of rounded Q15 products in dst: weight 16384 times input 1000 gives (16384000
// + 16384) >> 15 = 500. For 8-bit codes dst is overwritten by the widened weights before the input
// is read, so the two must be different registers.
void ProductEmitter::rounding(const Vec& dst, const Vec& input, const Mem& weights) {
  const Vec b = dst.isXmm() ? input.xmm() : input;
  if (type_ == MatrixElement::kInt8) {
    widen(dst, weights);
    if (isa_.avx)
      cc_.emit(Inst::kIdVpmulhrsw, dst, dst, b);
    else
      cc_.emit(Inst::kIdPmulhrsw, dst, b);
    return;
  }
  if (isa_.avx) {
    cc_.emit(Inst::kIdVpmulhrsw, dst, b, weights);
  } else {
    // The two-operand form destroys its first operand, so the input is copied to survive for the
    // next weights. Without AVX, a memory operand here must be 16-byte aligned.
    cc_.emit(Inst::kIdMovdqa, dst, b);
    cc_.emit(Inst::kIdPmulhrsw, dst, weights);
  }
}

// Overwrites acc, so the first row of a non-accumulating product needs neither a load nor a zeroed
// register.
void ProductEmitter::multiplyFirstWith(const Vec& acc, const Vec& input, const Mem& weights) {
  const Vec b = acc.isXmm() ? input.xmm() : input;
  switch (type_) {
    case MatrixElement::kFloat:
      if (isa_.avx) {
        cc_.emit(Inst::kIdVmulps, acc, b, weights);
      } else {
        cc_.emit(Inst::kIdMovaps, acc, b);
        cc_.emit(Inst::kIdMulps, acc, weights);
      }
      return;
    case MatrixElement::kHalf:
      widen(acc, weights);
      cc_.emit(Inst::kIdVmulps, acc, acc, b);
      return;
    case MatrixElement::kQ15:
    case MatrixElement::kInt8:
      rounding(acc, input, weights);
      return;
  }
}

// Except with float weights and FMA, the product is formed in scratch_, so neither acc nor input
// may be that register.
void ProductEmitter::multiplyAddWith(const Vec& acc, const Vec& input, const Mem& weights) {
  const bool xmm = acc.isXmm();
  const Vec b = xmm ? input.xmm() : input;
  const Vec t = xmm ? scratch_.xmm() : scratch_;
  switch (type_) {
    case MatrixElement::kFloat:
      if (isa_.fma) {
        // Computes acc + b x weights with a single rounding, so the last bits can differ from the
        // separate multiply and add below.
        cc_.emit(Inst::kIdVfmadd231ps, acc, b, weights);
      } else if (isa_.avx) {
        cc_.emit(Inst::kIdVmulps, t, b, weights);
        cc_.emit(Inst::kIdVaddps, acc, acc, t);
      } else {
        cc_.emit(Inst::kIdMovaps, t, b);
        cc_.emit(Inst::kIdMulps, t, weights);
        cc_.emit(Inst::kIdAddps, acc, t);
      }
      return;
    case MatrixElement::kHalf:
      widen(t, weights);
      if (isa_.fma) {
        cc_.emit(Inst::kIdVfmadd231ps, acc, t, b);
      } else {
        cc_.emit(Inst::kIdVmulps, t, t, b);
        cc_.emit(Inst::kIdVaddps, acc, acc, t);
      }
      return;
    case MatrixElement::kQ15:
    case MatrixElement::kInt8:
      rounding(t, input, weights);
      // Saturation makes the order of inputs matter: 30000 + 5000 stops at 32767, and adding
      // -10000 then gives 22767, not 25000.
      if (isa_.avx)
        cc_.emit(Inst::kIdVpaddsw, acc, acc, t);
      else
        cc_.emit(Inst::kIdPaddsw, acc, t);
      return;
  }
}

void ProductEmitter::zero(const Vec& acc) {
  const asmjit::InstId id =
      integer() ? (isa_.avx ? Inst::kIdVpxor : Inst::kIdPxor) : (isa_.avx ? Inst::kIdVxorps : Inst::kIdXorps);
  if (isa_.avx)
    cc_.emit(id, acc, acc, acc);
  else
    cc_.emit(id, acc, acc);
}

// The aligned forms fault when the address is not a multiple of the register width, so aligned may
// be passed only for buffers that guarantee it.
asmjit::InstId ProductEmitter::moveId(bool aligned) const {
  if (integer())
    return isa_.avx ? (aligned ? Inst::kIdVmovdqa : Inst::kIdVmovdqu) : (aligned ? Inst::kIdMovdqa : Inst::kIdMovdqu);
  return isa_.avx ? (aligned ? Inst::kIdVmovaps : Inst::kIdVmovups) : (aligned ? Inst::kIdMovaps : Inst::kIdMovups);
}

void ProductEmitter::load(const Vec& acc, const Mem& src, bool aligned) { cc_.emit(moveId(aligned), acc, src); }

// Writes the full register width, so the destination needs room up to a whole register even when
// fewer outputs are wanted.
void ProductEmitter::store(const Mem& dst, const Vec& acc, bool aligned) { cc_.emit(moveId(aligned), dst, acc); }

}  // namespace morvanta
