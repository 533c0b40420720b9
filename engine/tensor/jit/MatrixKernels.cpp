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
    const KernelArguments args = assembler_.beginFunction(KernelSignature::kFivePointers,
                                                          {"mat", "vsrc", "vdst", "offset", "stride"}, nullptr, false);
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

// The streaming form for products too large for the caches: groups of
// kGroupRows input rows, each swept over every output register (output
// partial sums go through memory, in cache), so the weights are read as a
// few long contiguous streams. Every output still adds its inputs in order,
// with the same instructions as the direct routines, so the results equal
// those of the tiled form exactly.
class StreamBuilder {
 public:
  static constexpr int kGroupRows = 8;
  static constexpr int kUnroll = 4;

  StreamBuilder(JitKernelCache& cache, int n, int m, bool accumulate, MatrixElement type)
      : isa_(KernelIsa::of(cache)),
        assembler_(cache, kDriverNames[static_cast<int>(type)], KernelKey::shape(n, m, accumulate)),
        cc_(assembler_.cc()),
        type_(type),
        n_(n),
        m_(m),
        accumulate_(accumulate) {}

  void* build() {
    const KernelArguments args = assembler_.beginFunction(
        KernelSignature::kFivePointers, {"mat", "vsrc", "vdst", "offset", "stride"}, nullptr, isa_.avx);
    mat_ = args.pointers[0];
    vsrc_ = args.pointers[1];
    vdst_ = args.pointers[2];
    product_ = std::make_unique<ProductEmitter>(assembler_, isa_, type_);
    const x86::Gp offset = args.pointers[3], stride = args.pointers[4];
    const x86::Gp bytes = cc_.newIntPtr("bytes");
    cc_.imul(bytes, offset, asmjit::Imm(product_->weightBytes()));
    cc_.add(mat_, bytes);
    cc_.imul(bytes, offset, asmjit::Imm(product_->outputBytes()));
    cc_.add(vdst_, bytes);
    stride_ = stride;
    cc_.imul(stride_, stride_, asmjit::Imm(product_->weightBytes()));
    stride3_ = cc_.newIntPtr("stride3");
    cc_.lea(stride3_, x86::ptr(stride_, stride_, 1));
    for (Vec& b : inputs_) b = product_->newVec("input");

    const int groups = m_ / kGroupRows, rest = m_ % kGroupRows;
    int done = 0;
    if (groups > 0 && !accumulate_) {
      group(kGroupRows, true);
      done = 1;
    }
    if (groups - done == 1) {
      group(kGroupRows, false);
    } else if (groups - done > 1) {
      const x86::Gp left = cc_.newIntPtr("groups");
      cc_.mov(left, asmjit::Imm(groups - done));
      const asmjit::Label loop = cc_.newLabel();
      cc_.bind(loop);
      group(kGroupRows, false);
      cc_.sub(left, asmjit::Imm(1));
      cc_.jnz(loop);
    }
    if (rest > 0) group(rest, groups == 0 && !accumulate_);
    return assembler_.finish();
  }

 private:
  // Rows 0 .. rows - 1 of the group at mat_, inputs at vsrc_, over every
  // output; then mat_ and vsrc_ move to the next group.
  void group(int rows, bool first) {
    for (int t = 0; t < rows; ++t) product_->broadcastInputTo(inputs_[t], x86::ptr(vsrc_, t * product_->inputBytes()));
    const x86::Gp low = cc_.newIntPtr("rows0"), high = cc_.newIntPtr("rows4"), out = cc_.newIntPtr("out");
    cc_.mov(low, mat_);
    cc_.lea(high, x86::ptr(mat_, stride_, 2));  // row 4: mat + 4 x stride
    cc_.mov(out, vdst_);
    const int lanes = product_->lanes(), width = product_->width();
    const int registers = (n_ + lanes - 1) / lanes;
    const int blocks = registers / kUnroll, tail = registers % kUnroll;
    auto sweep = [&](int count) {
      Vec acc[kUnroll];
      for (int u = 0; u < count; ++u) {
        acc[u] = product_->newVec("acc");
        if (!first) product_->load(acc[u], x86::ptr(out, u * width), true);
      }
      for (int t = 0; t < rows; ++t)
        for (int u = 0; u < count; ++u) {
          const x86::Mem w = rowOperand(low, high, t, u * lanes * product_->weightBytes());
          if (first && t == 0)
            product_->multiplyFirstWith(acc[u], inputs_[t], w);
          else
            product_->multiplyAddWith(acc[u], inputs_[t], w);
        }
      for (int u = 0; u < count; ++u) product_->store(x86::ptr(out, u * width), acc[u], true);
    };
    if (blocks > 0) {
      const x86::Gp left = cc_.newIntPtr("outputBlocks");
      cc_.mov(left, asmjit::Imm(blocks));
      const asmjit::Label loop = cc_.newLabel();
      cc_.bind(loop);
      sweep(kUnroll);
      const int step = kUnroll * lanes * product_->weightBytes();
      cc_.add(low, asmjit::Imm(step));
      cc_.add(high, asmjit::Imm(step));
      cc_.add(out, asmjit::Imm(kUnroll * width));
      cc_.sub(left, asmjit::Imm(1));
      cc_.jnz(loop);
    }
    if (tail > 0) sweep(tail);
    for (int t = 0; t < rows; ++t) cc_.add(mat_, stride_);
    cc_.add(vsrc_, asmjit::Imm(rows * product_->inputBytes()));
  }

  // Row t of the group: rows 0-3 from `low`, 4-7 from `high` (= row 4),
  // each as base + (0, 1, 2 or 3) x stride.
  x86::Mem rowOperand(const x86::Gp& low, const x86::Gp& high, int t, int displacement) const {
    const x86::Gp& base = t < 4 ? low : high;
    switch (t % 4) {
      case 0:
        return x86::ptr(base, displacement);
      case 1:
        return x86::ptr(base, stride_, 0, displacement);
      case 2:
        return x86::ptr(base, stride_, 1, displacement);
      default:
        return x86::ptr(base, stride3_, 0, displacement);
    }
  }

  KernelIsa isa_;
  KernelAssembler assembler_;
  x86::Compiler& cc_;
  MatrixElement type_;
  int n_, m_;
  bool accumulate_;
  std::unique_ptr<ProductEmitter> product_;
  Vec inputs_[kGroupRows];
  x86::Gp mat_, vsrc_, vdst_, stride_, stride3_;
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
  if (static_cast<std::int64_t>(n) * m >= kStreamingWeights)
    return generateStreamingMatrixKernel(cache, n, m, accumulate, type);
  return DriverBuilder(cache, n, m, accumulate, element).build();
}

void* generateStreamingMatrixKernel(JitKernelCache& cache, int n, int m, bool accumulate, int type) {
  ENGINE_CHECK(n >= 1 && m >= 1, "matrix routines are generated for at least one output and one input");
  return StreamBuilder(cache, n, m, accumulate, elementOf(type)).build();
}

}  // namespace morvanta
