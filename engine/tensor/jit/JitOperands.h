#pragma once

// Operand checks and output tails shared by the JIT back end's vector and
// matrices. Generated routines read and write whole aligned registers, so
// their operands must be JitVectors (64-byte-aligned storage rounded up to
// whole 64-byte lines) with room for the elements a routine touches; any
// other vector ends the process. Internal to engine/tensor/jit.

#include <algorithm>

#include "engine/tensor/jit/JitVector.h"

namespace morvanta {

// `v` as a JitVector of at least `size` elements; when `backend` is given,
// also of that back end. Ends the process (naming `role`) otherwise.
JitVector& jitOperand(VectorTensor& v, int size, const ComputeBackend* backend, const char* role);
const JitVector& jitOperand(const VectorTensor& v, int size, const ComputeBackend* backend, const char* role);

// Keeps the elements of a longer destination that share the last register
// with element n - 1 across a routine that writes whole registers (of up to
// 8 floats), and puts them back when it goes.
class TailKeeper {
 public:
  static constexpr int kWidestLanes = 8;

  TailKeeper(float* data, int n, int dstSize) : data_(data), begin_(n) {
    const int registerEnd = (n + kWidestLanes - 1) / kWidestLanes * kWidestLanes;
    count_ = std::max(0, std::min(dstSize, registerEnd) - n);
    for (int i = 0; i < count_; ++i) saved_[i] = data_[begin_ + i];
  }
  ~TailKeeper() {
    for (int i = 0; i < count_; ++i) data_[begin_ + i] = saved_[i];
  }
  TailKeeper(const TailKeeper&) = delete;
  TailKeeper& operator=(const TailKeeper&) = delete;

 private:
  float* data_;
  int begin_;
  int count_ = 0;
  float saved_[kWidestLanes] = {};
};

}  // namespace morvanta
