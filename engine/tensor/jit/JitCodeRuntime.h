#pragma once

#include <memory>

namespace morvanta {

// Owns the executable memory of generated routines (an asmjit JIT runtime
// kept out of this header). Routines added to it stay callable until it is
// destroyed or they are released.
class JitCodeRuntime {
 public:
  JitCodeRuntime();
  ~JitCodeRuntime();
  JitCodeRuntime(const JitCodeRuntime&) = delete;
  JitCodeRuntime& operator=(const JitCodeRuntime&) = delete;

  // Frees one routine's memory; the pointer must not be called afterwards.
  void release(const void* routine);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvanta
