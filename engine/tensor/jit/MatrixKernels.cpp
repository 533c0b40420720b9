// The dense matrix-vector routines: direct routines that keep one tile of
// outputs in registers over up to K inputs, and the driver that covers a
// larger product with direct routines taken from the cache.

#include <algorithm>
#include <cstddef>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/JitKernelCache.h"
#include "engine/tensor/jit/MatrixKernelGenerators.h"
#include "engine/tensor/jit/ProductEmitter.h"

namespace morvanta {
namespace {

namespace x86 = asmjit::x86;
using Vec = ProductEmitter::Vec;

constexpr const char* kDirectNames[] = {"float product", "half product", "int16 product", "int8 product"};
constexpr const char* kDriverNames[] = {"float product driver", "half product driver", "int16 product driver",
                                        "int8 product driver"};
constexpr KernelTable kTables[] = {KernelTable::kFloatProduct, KernelTable::kHalfProduct, KernelTable::kInt16Product,
                                   KernelTable::kInt8Product};

// Up to this many consecutive tile calls of one routine are emitted one by
// one; more become a counted loop.
constexpr int kUnrolledCalls = 4;

MatrixElement elementOf(int type) {
  ENGINE_CHECK(type >= 0 && type <= 3, "matrix element type must be 0 to 3");
  return static_cast<MatrixElement>(type);
}

bool usesWideRegisters(const KernelIsa& isa, MatrixElement type) {
  if (type == MatrixElement::kQ15 || type == MatrixElement::kInt8) return isa.avx2;
  return isa.avx;
}

void* generateDirect(JitKernelCache& cache, int n, int m, bool accumulate, MatrixElement type) {
  ENGINE_CHECK(n >= 1 && m >= 1, "matrix routines are generated for at least one output and one input");
  ENGINE_CHECK(n <= matrixTileWidth(cache, static_cast<int>(type)) && m <= JitKernelCache::kRowsPerTile,
               "direct matrix routine larger than one tile");
  const KernelIsa isa = KernelIsa::of(cache);
  KernelAssembler assembler(cache, kDirectNames[static_cast<int>(type)], KernelKey::shape(n, m, accumulate));
  x86::Compiler& cc = assembler.cc();
  const KernelArguments args = assembler.beginFunction(KernelSignature::kFivePointers,
                                                       {"mat", "vsrc", "vdst", "offset", "stride"}, nullptr, isa.avx);
  const x86::Gp mat = args.pointers[0], vsrc = args.pointers[1], vdst = args.pointers[2];
  const x86::Gp offset = args.pointers[3], stride = args.pointers[4];
  ProductEmitter product(assembler, isa, type);
  const int lanes = product.lanes();
  const int width = product.width();
  const int registers = (n + lanes - 1) / lanes;

  assembler.comment("offsets and the row stride to bytes");
  const x86::Gp bytes = cc.newIntPtr("bytes");
  cc.imul(bytes, offset, asmjit::Imm(product.weightBytes()));
  cc.add(mat, bytes);
  cc.imul(bytes, offset, asmjit::Imm(product.outputBytes()));
  cc.add(vdst, bytes);
  cc.imul(stride, stride, asmjit::Imm(product.weightBytes()));

  Vec acc[kMaxTileRegisters];
  for (int k = 0; k < registers; ++k) acc[k] = product.newVec("acc");
  if (accumulate)
    for (int k = 0; k < registers; ++k) product.load(acc[k], x86::ptr(vdst, k * width), true);
  const int weightStep = lanes * product.weightBytes();
  for (int r = 0; r < m; ++r) {
    product.broadcastInput(x86::ptr(vsrc, r * product.inputBytes()));
    for (int k = 0; k < registers; ++k) {
      const x86::Mem weights = x86::ptr(mat, k * weightStep);
      if (r == 0 && !accumulate)
        product.multiplyFirst(acc[k], weights);
      else
        product.multiplyAdd(acc[k], weights);
    }
    if (r + 1 < m) cc.add(mat, stride);
  }
  for (int k = 0; k < registers; ++k) product.store(x86::ptr(vdst, k * width), acc[k], true);
  return assembler.finish();
}

// Emits the driver: input tiles outer, output tiles inner, each a call of a
// direct routine with (first weight row of the tile, first input of the
// tile, vdst, first output of the tile, stride).
class DriverBuilder {
 public:
  DriverBuilder(JitKernelCache& cache, int n, int m, bool accumulate, MatrixElement type)
      : cache_(cache),
        type_(type),
        assembler_(cache, kDriverNames[static_cast<int>(type)], KernelKey::shape(n, m, accumulate)),
        cc_(assembler_.cc()),
        n_(n),
        m_(m),
        accumulate_(accumulate),
        tileWidth_(matrixTileWidth(cache, static_cast<int>(type))) {
    const bool integer = type == MatrixElement::kQ15 || type == MatrixElement::kInt8;
    weightBytes_ = type == MatrixElement::kFloat ? 4 : type == MatrixElement::kInt8 ? 1 : 2;
    inputBytes_ = integer ? 2 : 4;
  }

  void* build() {
    const KernelArguments args = assembler_.beginFunction(
        KernelSignature::kFivePointers, {"mat", "vsrc", "vdst", "offset", "stride"}, nullptr, false);
    mat_ = args.pointers[0];
    vsrc_ = args.pointers[1];
    vdst_ = args.pointers[2];
    offset_ = args.pointers[3];
    stride_ = args.pointers[4];
    constexpr int K = JitKernelCache::kRowsPerTile;
    const int inputTiles = (m_ + K - 1) / K;
    assembler_.comment("bytes from one input tile to the next");
    tileRowBytes_ = cc_.newIntPtr("tileRowBytes");
    cc_.imul(tileRowBytes_, stride_, asmjit::Imm(K * weightBytes_));
    a_ = cc_.newIntPtr("a");
    b_ = cc_.newIntPtr("b");
    c_ = cc_.newIntPtr("c");
    cc_.mov(a_, mat_);
    cc_.mov(b_, vsrc_);
    // First input tile with the caller's flag, then every other full tile,
    // then the last (possibly shorter) one, all adding.
    inputTile(std::min(K, m_), accumulate_);
    if (inputTiles > 2) repeat(inputTiles - 2, [&] { inputTile(K, true); });
    if (inputTiles > 1) inputTile(m_ - (inputTiles - 1) * K, true);
    return assembler_.finish();
  }

 private:
  // The direct routine of one tile, from the cache or generated and stored
  // there (the caller holds the generator lock).
  const void* tileRoutine(int width, int height, bool accumulate) {
    const KernelTable table = kTables[static_cast<int>(type_)];
    const KernelKey key = KernelKey::shape(width, height, accumulate);
    if (void* routine = cache_.find(table, key)) return routine;
    void* routine = generateDirect(cache_, width, height, accumulate, type_);
    cache_.insert(table, routine, key);
    return routine;
  }

  // Calls over every output tile for the input tile at a_/b_, then moves
  // a_/b_ on to the next input tile.
  void inputTile(int height, bool accumulate) {
    const int outputTiles = (n_ + tileWidth_ - 1) / tileWidth_;
    cc_.mov(c_, offset_);
    if (outputTiles > 1) {
      const void* full = tileRoutine(tileWidth_, height, accumulate);
      repeat(outputTiles - 1, [&] {
        assembler_.call(KernelSignature::kFivePointers, full, {a_, b_, vdst_, c_, stride_});
        cc_.add(c_, asmjit::Imm(tileWidth_));
      });
    }
    const void* last = tileRoutine(n_ - (outputTiles - 1) * tileWidth_, height, accumulate);
    assembler_.call(KernelSignature::kFivePointers, last, {a_, b_, vdst_, c_, stride_});
    cc_.add(a_, tileRowBytes_);
    cc_.add(b_, asmjit::Imm(height * inputBytes_));
  }

  // body() `count` times: one after the other for a few, else in a loop.
  template <typename Body>
  void repeat(int count, Body&& body) {
    if (count <= kUnrolledCalls) {
      for (int i = 0; i < count; ++i) body();
      return;
    }
    const x86::Gp counter = cc_.newIntPtr("tiles");
    cc_.mov(counter, asmjit::Imm(count));
    const asmjit::Label loop = cc_.newLabel();
    cc_.bind(loop);
    body();
    cc_.sub(counter, asmjit::Imm(1));
    cc_.jnz(loop);
  }

  JitKernelCache& cache_;
  MatrixElement type_;
  KernelAssembler assembler_;
  x86::Compiler& cc_;
  int n_, m_;
  bool accumulate_;
  int tileWidth_;
  int weightBytes_ = 4;
  int inputBytes_ = 4;
  x86::Gp mat_, vsrc_, vdst_, offset_, stride_, tileRowBytes_, a_, b_, c_;
};

}  // namespace

int matrixLanes(const JitKernelCache& cache, int type) {
  const MatrixElement element = elementOf(type);
  const bool integer = element == MatrixElement::kQ15 || element == MatrixElement::kInt8;
  const int width = usesWideRegisters(KernelIsa::of(cache), element) || element == MatrixElement::kHalf ? 32 : 16;
  return width / (integer ? 2 : 4);
}

int matrixTileWidth(const JitKernelCache& cache, int type) { return kMaxTileRegisters * matrixLanes(cache, type); }

void* generateFloatMatrixKernel(JitKernelCache& cache, int n, int m, bool accumulate) {
  return generateDirect(cache, n, m, accumulate, MatrixElement::kFloat);
}

void* generateHalfMatrixKernel(JitKernelCache& cache, int n, int m, bool accumulate) {
  return generateDirect(cache, n, m, accumulate, MatrixElement::kHalf);
}

void* generateIntMatrixKernel(JitKernelCache& cache, int mode, int n, int m, bool accumulate) {
  ENGINE_CHECK(mode == 2 || mode == 3, "integer matrix mode must be 2 or 3");
  return generateDirect(cache, n, m, accumulate, elementOf(mode));
}

void* generateMatrixKernel(JitKernelCache& cache, int n, int m, bool accumulate, int type) {
  const MatrixElement element = elementOf(type);
  ENGINE_CHECK(n >= 1 && m >= 1, "matrix routines are generated for at least one output and one input");
  if (n <= matrixTileWidth(cache, type) && m <= JitKernelCache::kRowsPerTile)
    return generateDirect(cache, n, m, accumulate, element);
  return DriverBuilder(cache, n, m, accumulate, element).build();
}

}  // namespace morvanta
