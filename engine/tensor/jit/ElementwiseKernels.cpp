// The six plain element-wise routines: one or two loads, one operation and a
// store per register, over exactly n elements rounded up to whole registers.

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/KernelGenerators.h"
#include "engine/tensor/jit/SimdEmitter.h"

namespace morvanta {
namespace {

// The frame shared by the plain generators: the assembler, the emitter at
// the widest register the cache allows, the argument registers and the
// register count of the vector.
class ElementwiseKernelBuilder {
 public:
  enum class Form { kTwoPointers, kThreePointers, kTwoPointersScalar };

  ElementwiseKernelBuilder(JitKernelCache& cache, const char* name, int n, Form form)
      : isa_(KernelIsa::of(cache)),
        assembler_(cache, name, KernelKey::size(n)),
        simd_(assembler_, isa_, isa_.avx ? 32 : 16) {
    ENGINE_CHECK(n >= 1, "kernels are generated for at least one element");
    registers_ = (n + simd_.lanes() - 1) / simd_.lanes();
    switch (form) {
      case Form::kTwoPointers:
        args_ = assembler_.beginFunction(KernelSignature::kTwoPointers, {"vdst", "vsrc1"}, nullptr, isa_.avx);
        break;
      case Form::kThreePointers:
        args_ =
            assembler_.beginFunction(KernelSignature::kThreePointers, {"vdst", "vsrc1", "vsrc2"}, nullptr, isa_.avx);
        break;
      case Form::kTwoPointersScalar:
        args_ = assembler_.beginFunction(KernelSignature::kTwoPointersScalar, {"vdst", "vsrc1"}, "param", isa_.avx);
        break;
    }
  }

  SimdEmitter& simd() { return simd_; }
  const KernelArguments& args() const { return args_; }

  // Runs body(pass, j) over every register with the destination as stream 0
  // and the sources as streams 1 (and 2).
  template <typename Body>
  void forEachRegister(int streams, Body&& body) {
    const int w = simd_.width();
    auto step = [&](const RegisterPass& pass, int j, bool) { body(pass, j); };
    if (streams == 2)
      RegisterPass::emit(assembler_.cc(), registers_, {{args_.pointers[0], w}, {args_.pointers[1], w}}, step);
    else
      RegisterPass::emit(assembler_.cc(), registers_,
                         {{args_.pointers[0], w}, {args_.pointers[1], w}, {args_.pointers[2], w}}, step);
  }

  void* finish() { return assembler_.finish(); }

 private:
  KernelIsa isa_;
  KernelAssembler assembler_;
  SimdEmitter simd_;
  int registers_ = 0;
  KernelArguments args_;
};

using Form = ElementwiseKernelBuilder::Form;
using Vec = SimdEmitter::Vec;

enum class BinaryOp { kAdd, kMul };

void emitBinary(SimdEmitter& simd, BinaryOp op, const Vec& d, const Vec& a, const SimdEmitter::Operand& b) {
  if (op == BinaryOp::kAdd)
    simd.add(d, a, b);
  else
    simd.mul(d, a, b);
}

// dst = dst op src (into), or dst = a op b.
void* generateBinary(JitKernelCache& cache, int n, const char* name, BinaryOp op, bool into) {
  ElementwiseKernelBuilder builder(cache, name, n, into ? Form::kTwoPointers : Form::kThreePointers);
  SimdEmitter& simd = builder.simd();
  Vec v = simd.newVec("v");
  const int first = into ? 0 : 1;
  builder.forEachRegister(into ? 2 : 3, [&](const RegisterPass& pass, int j) {
    simd.load(v, pass.at(first, j));
    emitBinary(simd, op, v, v, pass.at(first + 1, j));
    simd.store(pass.at(0, j), v);
  });
  return builder.finish();
}

// dst = src * param, or dst = src * param + dst (fused with FMA).
void* generateScaled(JitKernelCache& cache, int n, const char* name, bool accumulate) {
  ElementwiseKernelBuilder builder(cache, name, n, Form::kTwoPointersScalar);
  SimdEmitter& simd = builder.simd();
  Vec v = simd.newVec("v");
  Vec b = simd.newVec("b");
  simd.broadcastScalar(b, builder.args().scalar);
  builder.forEachRegister(2, [&](const RegisterPass& pass, int j) {
    simd.load(v, pass.at(1, j));
    if (accumulate)
      simd.mulAdd(v, b, pass.at(0, j));
    else
      simd.mul(v, v, b);
    simd.store(pass.at(0, j), v);
  });
  return builder.finish();
}

}  // namespace

void* generateAddIntoKernel(JitKernelCache& cache, int n) {
  return generateBinary(cache, n, "add into", BinaryOp::kAdd, true);
}
void* generateAddKernel(JitKernelCache& cache, int n) { return generateBinary(cache, n, "add", BinaryOp::kAdd, false); }
void* generateMulIntoKernel(JitKernelCache& cache, int n) {
  return generateBinary(cache, n, "multiply into", BinaryOp::kMul, true);
}
void* generateMulKernel(JitKernelCache& cache, int n) {
  return generateBinary(cache, n, "multiply", BinaryOp::kMul, false);
}

void* generateScaleKernel(JitKernelCache& cache, int n) { return generateScaled(cache, n, "scale", false); }
void* generateScaleAddKernel(JitKernelCache& cache, int n) { return generateScaled(cache, n, "scale and add", true); }

}  // namespace morvanta
