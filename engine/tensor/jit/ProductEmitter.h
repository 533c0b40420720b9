#pragma once

// The per-element-type instructions of the matrix-vector routines, shared by
// the dense and the block-sparse generators: broadcasting one input to every
// lane, multiplying a register of weights by it into an accumulator (first
// product) or adding the product to the accumulator, and moving
// accumulators to and from the output. Internal to engine/tensor/jit.

#include "engine/tensor/jit/MatrixKernelGenerators.h"
#include "engine/tensor/jit/SimdEmitter.h"

namespace morvanta {

class ProductEmitter {
 public:
  using Vec = asmjit::x86::Vec;
  using Mem = asmjit::x86::Mem;
  using Gp = asmjit::x86::Gp;

  // Checks that the cache's instruction sets can run `type` (ends the
  // process otherwise).
  ProductEmitter(KernelAssembler& assembler, const KernelIsa& isa, MatrixElement type);

  MatrixElement type() const { return type_; }
  bool integer() const { return type_ == MatrixElement::kQ15 || type_ == MatrixElement::kInt8; }
  // Whether the routine uses VEX encodings (and so ends with vzeroupper).
  bool vex() const { return isa_.avx; }
  // The widest register the type uses, in bytes, and outputs per register.
  int width() const { return width_; }
  int lanes() const { return width_ / outputBytes(); }
  int weightBytes() const;
  int inputBytes() const { return integer() ? 2 : 4; }
  int outputBytes() const { return integer() ? 2 : 4; }

  // A register of the widest kind; narrow(v) is its 128-bit half.
  Vec newVec(const char* name);
  static Vec narrow(const Vec& v) { return v.xmm(); }

  // Every lane of the broadcast register takes the input at `src` (16-bit
  // inputs limited to -32767 .. 32767).
  void broadcastInput(const Mem& src) { broadcastInputTo(broadcast_, src); }
  // acc = input x weights at `weights`, or acc += that (saturating for the
  // integer types). acc may be a narrow register; the weights then cover its
  // lanes only.
  void multiplyFirst(const Vec& acc, const Mem& weights) { multiplyFirstWith(acc, broadcast_, weights); }
  void multiplyAdd(const Vec& acc, const Mem& weights) { multiplyAddWith(acc, broadcast_, weights); }

  // The same with an input broadcast into a register of the caller's.
  void broadcastInputTo(const Vec& dst, const Mem& src);
  void multiplyFirstWith(const Vec& acc, const Vec& input, const Mem& weights);
  void multiplyAddWith(const Vec& acc, const Vec& input, const Mem& weights);

  void zero(const Vec& acc);
  void load(const Vec& acc, const Mem& src, bool aligned);
  void store(const Mem& dst, const Vec& acc, bool aligned);

 private:
  // t = the weights at `weights` widened to the accumulator's form (half to
  // float, 8-bit to 16-bit x 256); only for types 1 and 3.
  void widen(const Vec& t, const Mem& weights);
  // dst = input x weights for the integer types (dst may be the widened weights).
  void rounding(const Vec& dst, const Vec& input, const Mem& weights);
  asmjit::InstId moveId(bool aligned) const;

  KernelAssembler& assembler_;
  asmjit::x86::Compiler& cc_;
  KernelIsa isa_;
  MatrixElement type_;
  int width_;
  Vec broadcast_;
  Vec scratch_;
  Gp word_;
  Gp wordFloor_;
  Mem clampConstant_;
};

}  // namespace morvanta
