#pragma once

// The one place that touches asmjit's code-holder, compiler-function,
// constant-pool and runtime API, which later asmjit releases renamed. The
// generators emit instructions through x86::Compiler (via SimdEmitter) and
// get everything else from here. Internal to the JIT back end: nothing
// outside engine/tensor/jit includes this header.

#include <asmjit/x86.h>

#include <cstddef>
#include <initializer_list>
#include <string>

#include "engine/tensor/jit/JitCodeRuntime.h"
#include "engine/tensor/jit/KernelKey.h"

namespace morvanta {

class JitKernelCache;

struct HostCpuFeatures {
  bool f16c = false;
  bool ssse3 = false;
  bool avx = false;
  bool avx2 = false;
  bool fma = false;
  bool sse41 = false;
};
// The host processor's features as asmjit reads them (cpuid and the operating
// system's register-state support).
HostCpuFeatures readHostCpuFeatures();

struct JitCodeRuntime::Impl {
  asmjit::JitRuntime runtime;
};

// Argument lists of the generated routines (pointers are pointer-sized
// integers; the scalar is a 32-bit float in the first vector register).
enum class KernelSignature {
  kTwoPointers,               // void (p0, p1)
  kThreePointers,             // void (p0, p1, p2)
  kTwoPointersScalar,         // void (p0, p1, float)
  kTwoPointersScalarToFloat,  // float (p0, p1, float)
  kFourPointers,              // void (p0, p1, p2, p3)
  kFivePointers               // void (p0, p1, p2, p3, p4)
};

struct KernelArguments {
  asmjit::x86::Gp pointers[5];
  asmjit::x86::Xmm scalar;
};

// Builds one routine: a code holder with an error handler (and a logger when
// the cache keeps listings), a compiler, one function. finish() finalises,
// adds the code to the cache's runtime and returns its entry; any asmjit
// error ends the process with a message naming the kernel and its key.
class KernelAssembler {
 public:
  KernelAssembler(JitKernelCache& cache, const char* kernelName, const KernelKey& key);
  ~KernelAssembler();
  KernelAssembler(const KernelAssembler&) = delete;
  KernelAssembler& operator=(const KernelAssembler&) = delete;

  asmjit::x86::Compiler& cc() { return compiler_; }
  JitKernelCache& cache() { return cache_; }

  // Opens the function; `names` name the pointer arguments, `scalarName` the
  // float argument. With `avx`, the frame uses VEX moves and ends with
  // vzeroupper.
  KernelArguments beginFunction(KernelSignature signature, std::initializer_list<const char*> names,
                                const char* scalarName, bool avx);
  // A constant of `bytes` bytes in the function's local pool.
  asmjit::x86::Mem constant(const void* data, std::size_t bytes);
  // A progress comment, shown in the listing.
  void comment(const char* text);
  // Returns the float in lane 0 of `value` from the function.
  void returnFloat(const asmjit::x86::Xmm& value);
  // Emits a call of an already generated routine of `signature` (one of the
  // all-pointer forms) with `args` in order.
  void call(KernelSignature signature, const void* routine, std::initializer_list<asmjit::x86::Gp> args);
  // Ends the function and returns the routine's entry (never null).
  void* finish();

 private:
  class ErrorRecorder : public asmjit::ErrorHandler {
   public:
    void handleError(asmjit::Error error, const char* message, asmjit::BaseEmitter*) override;
    asmjit::Error first = asmjit::kErrorOk;
    std::string message;
  };

  [[noreturn]] void fail(asmjit::Error error, const char* stage) const;

  JitKernelCache& cache_;
  const char* name_;
  KernelKey key_;
  ErrorRecorder errors_;
  asmjit::StringLogger logger_;
  asmjit::CodeHolder code_;
  asmjit::x86::Compiler compiler_;
};

}  // namespace morvanta
