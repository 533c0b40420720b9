/*
 * Wraps asmjit so that kernel generators can emit one function each and get back a callable
 * address. An assembler is built for a cache, beginFunction declares the signature and binds its
 * arguments, the generator emits its body, and finish turns it into executable code in the cache's
 * runtime. Errors during emission are recorded and reported at finish, while failures of the setup
 * and final steps go to fail at once.
 */
#include "engine/tensor/jit/AsmjitWrapper.h"

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/JitKernelCache.h"

namespace morvanta {

namespace x86 = asmjit::x86;

HostCpuFeatures readHostCpuFeatures() {
  const auto& features = asmjit::CpuInfo::host().features().x86();
  HostCpuFeatures host;
  host.f16c = features.hasF16C();
  host.ssse3 = features.hasSSSE3();
  host.avx = features.hasAVX();
  host.avx2 = features.hasAVX2();
  host.fma = features.hasFMA();
  host.sse41 = features.hasSSE4_1();
  return host;
}

JitCodeRuntime::JitCodeRuntime() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
JitCodeRuntime::~JitCodeRuntime() = default;

// The address must be one that finish obtained from this same runtime; null is ignored. Nothing
// may call the routine afterwards.
void JitCodeRuntime::release(const void* routine) {
  if (routine != nullptr) impl_->runtime.release(const_cast<void*>(routine));
}

void KernelAssembler::ErrorRecorder::handleError(asmjit::Error error, const char* text, asmjit::BaseEmitter*) {
  // Only the first error is kept, since later ones are often mere consequences of it. Emission
  // carries on, and finish looks at the record.
  if (first != asmjit::kErrorOk) return;
  first = error;
  message = text != nullptr ? text : "";
}

KernelAssembler::KernelAssembler(JitKernelCache& cache, const char* kernelName, const KernelKey& key)
    : cache_(cache), name_(kernelName), key_(key) {
  asmjit::JitRuntime& runtime = cache.runtime().impl().runtime;
  // Taking the runtime's own environment makes the code match the runtime that will later host it.
  const asmjit::Error initError = code_.init(runtime.environment());
  if (initError != asmjit::kErrorOk) fail(initError, "init");
  code_.setErrorHandler(&errors_);
  // The logger is attached only when listings are wanted; finish reads the text back from it.
  if (cache.listingEnabled()) code_.setLogger(&logger_);
  const asmjit::Error attachError = code_.attach(&compiler_);
  if (attachError != asmjit::kErrorOk) fail(attachError, "attach");
  // Without validation asmjit encodes some ill-formed instructions silently.
  compiler_.addDiagnosticOptions(asmjit::DiagnosticOptions::kValidateIntermediate |
                                 asmjit::DiagnosticOptions::kValidateAssembler);
}

KernelAssembler::~KernelAssembler() = default;

// Declares the function and gives its parameters virtual registers in C parameter order. The names
// serve the listing, but their number must match the signature.
KernelArguments KernelAssembler::beginFunction(KernelSignature signature, std::initializer_list<const char*> names,
                                               const char* scalarName, bool avx) {
  using asmjit::FuncSignatureT;
  asmjit::FuncNode* function = nullptr;
  // Two is right for each signature whose case below does not set another count.
  int pointerCount = 2;
  bool hasScalar = false;
  switch (signature) {
    case KernelSignature::kTwoPointers:
      function = compiler_.addFunc(FuncSignatureT<void, void*, const void*>());
      break;
    case KernelSignature::kThreePointers:
      function = compiler_.addFunc(FuncSignatureT<void, void*, const void*, const void*>());
      pointerCount = 3;
      break;
    case KernelSignature::kTwoPointersScalar:
      function = compiler_.addFunc(FuncSignatureT<void, void*, const void*, float>());
      hasScalar = true;
      break;
    case KernelSignature::kTwoPointersScalarToFloat:
      function = compiler_.addFunc(FuncSignatureT<float, void*, const void*, float>());
      hasScalar = true;
      break;
    case KernelSignature::kFourPointers:
      function = compiler_.addFunc(FuncSignatureT<void, const void*, const void*, void*, const void*>());
      pointerCount = 4;
      break;
    case KernelSignature::kFivePointers:
      // The last two parameters are sizes, yet they count as pointers here because they too travel
      // in pointer-wide integer registers.
      function = compiler_.addFunc(FuncSignatureT<void, const void*, const void*, void*, std::size_t, std::size_t>());
      pointerCount = 5;
      break;
  }
  if (function == nullptr) fail(errors_.first, "addFunc");
  if (avx) {
    // Lets the function's entry and exit code use AVX forms, and has the upper register halves
    // cleared on return so that SSE code in the caller is not slowed down.
    function->frame().setAvxEnabled();
    function->frame().setAvxCleanup();
  }
  ENGINE_CHECK(static_cast<int>(names.size()) == pointerCount, "one name per pointer argument");
  KernelArguments arguments;
  int index = 0;
  for (const char* name : names) {
    arguments.pointers[index] = compiler_.newIntPtr(name);
    function->setArg(static_cast<std::size_t>(index), arguments.pointers[index]);
    ++index;
  }
  if (hasScalar) {
    arguments.scalar = compiler_.newXmmSs(scalarName);
    // The loop leaves index at 2, which is where the float stands in both scalar signatures.
    function->setArg(static_cast<std::size_t>(index), arguments.scalar);
  }
  return arguments;
}

x86::Mem KernelAssembler::constant(const void* data, std::size_t bytes) {
  // The local pool is emitted along with the function, so the constant lives as long as the code
  // and the caller's data need not outlive finish.
  return compiler_.newConst(asmjit::ConstPoolScope::kLocal, data, bytes);
}

void KernelAssembler::comment(const char* text) {
  if (cache_.listingEnabled()) compiler_.comment(text);
}

// Fits only a function begun with kTwoPointersScalarToFloat, the one signature declared with a
// float result.
void KernelAssembler::returnFloat(const x86::Xmm& value) { compiler_.ret(value); }

// Emits a call from the kernel to an already generated routine. The signature must be the one that
// routine was built with, as nothing here can compare them.
void KernelAssembler::call(KernelSignature signature, const void* routine,
                           std::initializer_list<asmjit::x86::Gp> args) {
  using asmjit::FuncSignatureT;
  asmjit::FuncSignature callee;
  std::size_t expected = 0;
  switch (signature) {
    case KernelSignature::kFourPointers:
      callee = FuncSignatureT<void, const void*, const void*, void*, const void*>();
      expected = 4;
      break;
    case KernelSignature::kFivePointers:
      callee = FuncSignatureT<void, const void*, const void*, void*, std::size_t, std::size_t>();
      expected = 5;
      break;
    default:
      ENGINE_CHECK(false, "calls are emitted only for the all-pointer routine forms");
  }
  ENGINE_CHECK(args.size() == expected, "one argument per parameter of the called routine");
  asmjit::InvokeNode* invoke = nullptr;
  // The routine's address is embedded as an immediate, so the callee must stay in place for as
  // long as this kernel can run.
  const asmjit::Error error = compiler_.invoke(&invoke, asmjit::Imm(reinterpret_cast<std::intptr_t>(routine)), callee);
  if (error != asmjit::kErrorOk || invoke == nullptr) fail(error, "invoke");
  std::size_t index = 0;
  for (const asmjit::x86::Gp& arg : args) invoke->setArg(index++, arg);
}

// Closes the function, assigns real registers and encodes it, then places the result in executable
// memory. The order matters, as each step works on the output of the one before. The returned
// address belongs to the cache's runtime and is given back through release.
void* KernelAssembler::finish() {
  compiler_.endFunc();
  const asmjit::Error finalizeError = compiler_.finalize();
  if (finalizeError != asmjit::kErrorOk) fail(finalizeError, "finalize");
  // Generators need not test each emitted instruction; a bad one is caught here, before the code
  // can be installed.
  if (errors_.first != asmjit::kErrorOk) fail(errors_.first, "emit");
  void* entry = nullptr;
  const asmjit::Error addError = cache_.runtime().impl().runtime.add(&entry, &code_);
  if (addError != asmjit::kErrorOk) fail(addError, "add");
  if (entry == nullptr) fail(asmjit::kErrorNoCodeGenerated, "add");
  // Recorded only once the routine exists, with an empty listing when listings are off.
  cache_.recordGeneration(code_.codeSize(),
                          cache_.listingEnabled() ? std::string(logger_.data(), logger_.dataSize()) : std::string());
  return entry;
}

// Callers go straight on to use what they have just tested, so this must not return. The message
// names the kernel, its key, the stage and, if there is one, the first recorded detail.
void KernelAssembler::fail(asmjit::Error error, const char* stage) const {
  std::string text = std::string("cannot generate kernel ") + name_ + " (" + key_.describe() + "): asmjit " + stage +
                     ": " + asmjit::DebugUtils::errorAsString(error);
  if (!errors_.message.empty()) text += " (" + errors_.message + ")";
  engineFatal(__FILE__, __LINE__, "code generation", text.c_str());
}

}  // namespace morvanta
