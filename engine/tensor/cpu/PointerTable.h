#pragma once

#include <memory>

namespace morvanta {

// The row addresses of one batch for a GEMM call. Up to kInline entries live
// in the object itself (on the caller's stack), so real-time batches never
// allocate; longer batches take the heap.
template <typename T>
class PointerTable {
 public:
  static constexpr int kInline = 8192;

  explicit PointerTable(int count) {
    if (count > kInline) heap_ = std::make_unique<T*[]>(static_cast<std::size_t>(count));
  }
  PointerTable(const PointerTable&) = delete;
  PointerTable& operator=(const PointerTable&) = delete;

  T** data() { return heap_ ? heap_.get() : inline_; }
  bool onHeap() const { return heap_ != nullptr; }

 private:
  T* inline_[kInline];
  std::unique_ptr<T*[]> heap_;
};

}  // namespace morvanta
