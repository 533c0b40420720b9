// The block-sparse product routine. Blocks are stored in block-row order,
// so one pointer into the blocks and one into the column indices advance
// through the whole matrix; a block row only needs its block count, which
// is compiled in for small grids and read from a kept copy of the row
// pointers for larger ones.
//
// The outputs of a block row are computed in chunks of up to
// kChunkRegisters registers. Every register starts at a lane of the block
// row that exists; lanes past blockRows (the run padding) are computed but
// never stored: a register that holds fewer real outputs goes out (and, when
// accumulating, comes in) through a stack slot, so a block row never touches
// another block row's outputs or anything past the output vector.
// 1 x 1 blocks use scalar code (general registers for the integer types).

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/JitKernelCache.h"
#include "engine/tensor/jit/MatrixKernelGenerators.h"
#include "engine/tensor/jit/ProductEmitter.h"

namespace morvanta {
namespace {

namespace x86 = asmjit::x86;
namespace Inst = asmjit::x86::Inst;
using Vec = ProductEmitter::Vec;

constexpr int kChunkRegisters = 8;
// Grids of up to this many block rows get their block counts compiled in.
constexpr int kUnrolledBlockRows = 64;

constexpr const char* kNames[] = {"float block-sparse", "half block-sparse", "int16 block-sparse", "int8 block-sparse"};

// One register of a chunk: its first lane within the block row, its lane
// count, whether it is a 128-bit register in 256-bit code, and how many of
// its lanes are real outputs.
struct Slot {
  int lane;
  int lanes;
  bool narrow;
  int real;
};

// The block count of the current block row: a constant or a register.
struct BlockCount {
  bool known;
  int value;
  x86::Gp reg;
};

class BlockSparseBuilder {
 public:
  BlockSparseBuilder(JitKernelCache& cache, int gridRows, int paddedBlockRows, int blockRows, int blockColumns,
                     const std::int32_t* rowPointers, bool accumulate, MatrixElement type)
      : cache_(cache),
        isa_(KernelIsa::of(cache)),
        assembler_(cache, kNames[static_cast<int>(type)], KernelKey::shape(gridRows * blockRows, 0, accumulate)),
        cc_(assembler_.cc()),
        type_(type),
        gridRows_(gridRows),
        padded_(paddedBlockRows),
        blockRows_(blockRows),
        blockColumns_(blockColumns),
        rowPointers_(rowPointers),
        accumulate_(accumulate) {}

  void* build() {
    const KernelArguments args = assembler_.beginFunction(KernelSignature::kFourPointers,
                                                          {"blocks", "vsrc", "vdst", "columns"}, nullptr, isa_.avx);
    product_ = std::make_unique<ProductEmitter>(assembler_, isa_, type_);
    const bool integer = product_->integer();
    weightBytes_ = product_->weightBytes();
    ioBytes_ = integer ? 2 : 4;
    blockBytes_ = static_cast<std::int64_t>(padded_) * blockColumns_ * weightBytes_;
    weights_ = args.pointers[0];
    vsrc_ = args.pointers[1];
    out_ = args.pointers[2];
    columns_ = args.pointers[3];
    if (padded_ > 1) planSlots();
    slot_ = cc_.newStack(32, 32, "partial");
    copy_ = cc_.newGpq("copy");
    if (gridRows_ <= kUnrolledBlockRows) {
      for (int i = 0; i < gridRows_; ++i) {
        const int count = rowPointers_[i + 1] - rowPointers_[i];
        blockRow({true, count, {}});
        advance({true, count, {}});
      }
    } else {
      assembler_.comment("block counts from the kept row pointers");
      const std::int32_t* table = cache_.keepTable(rowPointers_, static_cast<std::size_t>(gridRows_) + 1);
      const x86::Gp row = cc_.newIntPtr("rowPointer");
      const x86::Gp rows = cc_.newIntPtr("blockRows");
      const x86::Gp count = cc_.newIntPtr("count");
      cc_.mov(row, asmjit::Imm(reinterpret_cast<std::intptr_t>(table)));
      cc_.mov(rows, asmjit::Imm(gridRows_));
      const asmjit::Label loop = cc_.newLabel();
      cc_.bind(loop);
      cc_.movsxd(count, x86::dword_ptr(row, 4));
      const x86::Gp first = cc_.newIntPtr("first");
      cc_.movsxd(first, x86::dword_ptr(row));
      cc_.sub(count, first);
      blockRow({false, 0, count});
      advance({false, 0, count});
      cc_.add(row, asmjit::Imm(4));
      cc_.sub(rows, asmjit::Imm(1));
      cc_.jnz(loop);
    }
    return assembler_.finish();
  }

 private:
  // Registers covering the real lanes 0 .. blockRows - 1 of a run of
  // paddedBlockRows weights; none reads past the run.
  void planSlots() {
    const int wide = product_->lanes();
    const int narrowLanes = product_->width() == 32 && product_->integer() ? 8 : wide;
    for (int lane = 0; lane < blockRows_;) {
      const bool narrow = lane + wide > padded_;
      const int lanes = narrow ? narrowLanes : wide;
      slots_.push_back({lane, lanes, narrow && lanes != wide, std::min(lanes, blockRows_ - lane)});
      lane += lanes;
    }
    int full = 0;
    while (full < static_cast<int>(slots_.size()) && !slots_[full].narrow && slots_[full].real == wide) ++full;
    fullChunks_ = full / kChunkRegisters;
  }

  // Moves the block and column-index pointers past this block row's blocks
  // and the output pointer to the next block row.
  void advance(const BlockCount& count) {
    if (count.known) {
      if (count.value > 0) {
        addBytes(weights_, static_cast<std::int64_t>(count.value) * blockBytes_);
        addBytes(columns_, static_cast<std::int64_t>(count.value) * 4);
      }
    } else {
      const x86::Gp t = cc_.newIntPtr("step");
      cc_.imul(t, count.reg, asmjit::Imm(blockBytes_));
      cc_.add(weights_, t);
      cc_.lea(columns_, x86::ptr(columns_, count.reg, 2));
    }
    cc_.add(out_, asmjit::Imm(blockRows_ * ioBytes_));
  }

  // reg += bytes, through a register when the count does not fit an immediate.
  void addBytes(const x86::Gp& reg, std::int64_t bytes) {
    if (bytes <= INT32_MAX) {
      cc_.add(reg, asmjit::Imm(bytes));
      return;
    }
    const x86::Gp t = cc_.newIntPtr("bytes");
    cc_.mov(t, asmjit::Imm(bytes));
    cc_.add(reg, t);
  }

  void blockRow(const BlockCount& count) {
    // An empty row leaves accumulated outputs as they are.
    if (accumulate_ && count.known && count.value == 0) return;
    if (padded_ == 1) {
      scalarRow(count);
      return;
    }
    const int wide = product_->lanes();
    const int chunkLanes = kChunkRegisters * wide;
    const std::vector<Slot> fullChunk(slots_.begin(), slots_.begin() + (fullChunks_ > 0 ? kChunkRegisters : 0));
    const std::vector<Slot> rest(slots_.begin() + fullChunks_ * kChunkRegisters, slots_.end());
    if (fullChunks_ == 1) {
      chunk(fullChunk, 0, count, weights_, out_);
    } else if (fullChunks_ > 1) {
      const x86::Gp w = cc_.newIntPtr("chunkWeights"), o = cc_.newIntPtr("chunkOutputs");
      const x86::Gp left = cc_.newIntPtr("chunks");
      cc_.mov(w, weights_);
      cc_.mov(o, out_);
      cc_.mov(left, asmjit::Imm(fullChunks_));
      const asmjit::Label loop = cc_.newLabel();
      cc_.bind(loop);
      chunk(fullChunk, 0, count, w, o);
      cc_.add(w, asmjit::Imm(chunkLanes * weightBytes_));
      cc_.add(o, asmjit::Imm(chunkLanes * ioBytes_));
      cc_.sub(left, asmjit::Imm(1));
      cc_.jnz(loop);
    }
    if (!rest.empty()) chunk(rest, fullChunks_ * chunkLanes, count, weights_, out_);
  }

  // One chunk of a block row: accumulators from the outputs (or zero), then
  // every stored block of the row, then the outputs. `base` is the chunk's
  // first lane relative to the pointers w and o.
  void chunk(const std::vector<Slot>& slots, int base, const BlockCount& count, const x86::Gp& w, const x86::Gp& o) {
    std::vector<Vec> acc;
    for (const Slot& s : slots) {
      const Vec v = product_->newVec("acc");
      acc.push_back(s.narrow ? ProductEmitter::narrow(v) : v);
    }
    for (std::size_t k = 0; k < slots.size(); ++k) {
      const int offset = (base + slots[k].lane) * ioBytes_;
      if (!accumulate_)
        product_->zero(acc[k]);
      else if (slots[k].real == slots[k].lanes)
        product_->load(acc[k], x86::ptr(o, offset), false);
      else
        partialLoad(acc[k], o, offset, slots[k].real * ioBytes_);
    }
    blockLoop(count, w, [&](const x86::Gp& blockWeights, const x86::Gp& input) {
      for (int l = 0; l < blockColumns_; ++l) {
        product_->broadcastInput(x86::ptr(input, l * ioBytes_));
        for (std::size_t k = 0; k < slots.size(); ++k)
          product_->multiplyAdd(acc[k], x86::ptr(blockWeights, (l * padded_ + base + slots[k].lane) * weightBytes_));
      }
    });
    for (std::size_t k = 0; k < slots.size(); ++k) {
      const int offset = (base + slots[k].lane) * ioBytes_;
      if (slots[k].real == slots[k].lanes)
        product_->store(x86::ptr(o, offset), acc[k], false);
      else
        partialStore(o, offset, acc[k], slots[k].real * ioBytes_);
    }
  }

  // body(block weights, first input of the block) for every stored block of
  // the row, in stored order; weights start at `w` for the row's first block.
  template <typename Body>
  void blockLoop(const BlockCount& count, const x86::Gp& w, Body&& body) {
    if (count.known && count.value == 0) return;
    const x86::Gp blockWeights = cc_.newIntPtr("blockWeights"), index = cc_.newIntPtr("index");
    const x86::Gp input = cc_.newIntPtr("blockInput"), left = cc_.newIntPtr("blocksLeft");
    const asmjit::Label loop = cc_.newLabel(), done = cc_.newLabel();
    cc_.mov(blockWeights, w);
    cc_.mov(index, columns_);
    if (count.known) {
      cc_.mov(left, asmjit::Imm(count.value));
    } else {
      cc_.mov(left, count.reg);
      cc_.test(left, left);
      cc_.jz(done);
    }
    cc_.bind(loop);
    cc_.movsxd(input, x86::dword_ptr(index));
    cc_.imul(input, input, asmjit::Imm(blockColumns_ * ioBytes_));
    cc_.add(input, vsrc_);
    body(blockWeights, input);
    addBytes(blockWeights, blockBytes_);
    cc_.add(index, asmjit::Imm(4));
    cc_.sub(left, asmjit::Imm(1));
    cc_.jnz(loop);
    cc_.bind(done);
  }

  // `bytes` bytes between memory and the stack slot through a general register.
  void copyBytes(const x86::Mem& dst, const x86::Mem& src, int bytes) {
    for (int at = 0; at < bytes;) {
      const int step = bytes - at >= 8 ? 8 : bytes - at >= 4 ? 4 : 2;
      x86::Gp r = copy_.r16();
      if (step == 8)
        r = copy_.r64();
      else if (step == 4)
        r = copy_.r32();
      x86::Mem s = src, d = dst;
      s.addOffset(at);
      d.addOffset(at);
      s.setSize(static_cast<std::uint32_t>(step));
      d.setSize(static_cast<std::uint32_t>(step));
      cc_.mov(r, s);
      cc_.mov(d, r);
      at += step;
    }
  }

  void partialLoad(const Vec& acc, const x86::Gp& base, int offset, int bytes) {
    copyBytes(slot_, x86::ptr(base, offset), bytes);
    product_->load(acc, slot_, true);
  }

  void partialStore(const x86::Gp& base, int offset, const Vec& acc, int bytes) {
    product_->store(slot_, acc, true);
    copyBytes(x86::ptr(base, offset), slot_, bytes);
  }

  // 1 x 1 blocks: out[i] (+)= sum over the row's blocks of w[j] x in[column j].
  // Two sums (even and odd blocks) halve the chain of dependent additions.
  void scalarRow(const BlockCount& count) {
    if (product_->integer()) {
      integerScalarRow(count);
      return;
    }
    const bool vex = isa_.avx;
    const Vec even = cc_.newXmm("even"), odd = cc_.newXmm("odd"), x = cc_.newXmm("x");
    if (accumulate_)
      cc_.emit(vex ? Inst::kIdVmovss : Inst::kIdMovss, even, x86::dword_ptr(out_));
    else
      product_->zero(even);
    product_->zero(odd);
    const x86::Gp w = cc_.newIntPtr("w"), index = cc_.newIntPtr("index"), input = cc_.newIntPtr("input");
    const x86::Gp left = cc_.newIntPtr("left");
    cc_.mov(w, weights_);
    cc_.mov(index, columns_);
    // acc += in[columnIndices[j]] x w[j] for the block at `at` (0 or 1) of the pair.
    auto term = [&](const Vec& acc, int at) {
      cc_.movsxd(input, x86::dword_ptr(index, 4 * at));
      cc_.emit(vex ? Inst::kIdVmovss : Inst::kIdMovss, x, x86::dword_ptr(vsrc_, input, 2));
      if (isa_.fma) {
        cc_.emit(Inst::kIdVfmadd231ss, acc, x, x86::dword_ptr(w, 4 * at));
      } else if (vex) {
        cc_.emit(Inst::kIdVmulss, x, x, x86::dword_ptr(w, 4 * at));
        cc_.emit(Inst::kIdVaddss, acc, acc, x);
      } else {
        cc_.emit(Inst::kIdMulss, x, x86::dword_ptr(w, 4 * at));
        cc_.emit(Inst::kIdAddss, acc, x);
      }
    };
    const asmjit::Label pairs = cc_.newLabel(), single = cc_.newLabel(), done = cc_.newLabel();
    if (count.known) {
      cc_.mov(left, asmjit::Imm(count.value / 2));
    } else {
      cc_.mov(left, count.reg);
      cc_.shr(left, asmjit::Imm(1));
    }
    if (!count.known || count.value >= 2) {
      if (!count.known) {
        cc_.test(left, left);
        cc_.jz(single);
      }
      cc_.bind(pairs);
      term(even, 0);
      term(odd, 1);
      cc_.add(w, asmjit::Imm(8));
      cc_.add(index, asmjit::Imm(8));
      cc_.sub(left, asmjit::Imm(1));
      cc_.jnz(pairs);
    }
    cc_.bind(single);
    if (count.known) {
      if (count.value % 2 == 1) term(even, 0);
    } else {
      cc_.test(count.reg, asmjit::Imm(1));
      cc_.jz(done);
      term(even, 0);
    }
    cc_.bind(done);
    if (vex)
      cc_.emit(Inst::kIdVaddss, even, even, odd);
    else
      cc_.emit(Inst::kIdAddss, even, odd);
    cc_.emit(vex ? Inst::kIdVmovss : Inst::kIdMovss, x86::dword_ptr(out_), even);
  }

  // The Q15 rounding multiply and the saturating addition in general
  // registers, with the same input limit as the vector code.
  void integerScalarRow(const BlockCount& count) {
    const x86::Gp sum = cc_.newGpd("sum"), x = cc_.newGpd("x"), wv = cc_.newGpd("w");
    const x86::Gp low = cc_.newGpd("low"), high = cc_.newGpd("high"), floor = cc_.newGpd("floor");
    cc_.mov(low, asmjit::Imm(-32768));
    cc_.mov(high, asmjit::Imm(32767));
    cc_.mov(floor, asmjit::Imm(-32767));
    if (accumulate_)
      cc_.movsx(sum, x86::word_ptr(out_));
    else
      cc_.xor_(sum, sum);
    blockLoop(count, weights_, [&](const x86::Gp& w, const x86::Gp& input) {
      cc_.movsx(x, x86::word_ptr(input));
      cc_.cmp(x, floor);
      cc_.cmovl(x, floor);
      if (type_ == MatrixElement::kQ15) {
        cc_.movsx(wv, x86::word_ptr(w));
      } else {
        cc_.movsx(wv, x86::byte_ptr(w));
        cc_.shl(wv, asmjit::Imm(8));
      }
      cc_.imul(x, wv);
      cc_.add(x, asmjit::Imm(0x4000));
      cc_.sar(x, asmjit::Imm(15));
      cc_.add(sum, x);
      cc_.cmp(sum, high);
      cc_.cmovg(sum, high);
      cc_.cmp(sum, low);
      cc_.cmovl(sum, low);
    });
    cc_.mov(x86::word_ptr(out_), sum.r16());
  }

  JitKernelCache& cache_;
  KernelIsa isa_;
  KernelAssembler assembler_;
  x86::Compiler& cc_;
  MatrixElement type_;
  int gridRows_, padded_, blockRows_, blockColumns_;
  const std::int32_t* rowPointers_;
  bool accumulate_;
  std::unique_ptr<ProductEmitter> product_;
  int weightBytes_ = 4, ioBytes_ = 4;
  std::int64_t blockBytes_ = 0;
  std::vector<Slot> slots_;
  int fullChunks_ = 0;
  x86::Gp weights_, vsrc_, out_, columns_, copy_;
  x86::Mem slot_;
};

}  // namespace

void* generateBlockSparseKernel(JitKernelCache& cache, int gridRows, int paddedBlockRows, int blockRows,
                                int blockColumns, const std::int32_t* rowPointers, bool accumulate, int type) {
  ENGINE_CHECK(type >= 0 && type <= 3, "matrix element type must be 0 to 3");
  ENGINE_CHECK(gridRows >= 1 && blockRows >= 1 && blockColumns >= 1 && rowPointers != nullptr,
               "block-sparse routine needs at least one block row and a block of at least 1 x 1");
  ENGINE_CHECK(type != 1 || paddedBlockRows > 1, "1 x 1 blocks are stored as floats");
  ENGINE_CHECK(static_cast<std::int64_t>(paddedBlockRows) * blockColumns * 4 <= INT32_MAX,
               "block too large for generated code");
  ENGINE_CHECK(paddedBlockRows == ((blockRows == 1 && blockColumns == 1) ? 1 : (blockRows + 7) / 8 * 8),
               "padded block rows must be 1 for 1 x 1 blocks, else blockRows rounded up to 8");
  return BlockSparseBuilder(cache, gridRows, paddedBlockRows, blockRows, blockColumns, rowPointers, accumulate,
                            static_cast<MatrixElement>(type))
      .build();
}

}  // namespace morvanta
