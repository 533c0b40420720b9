/*
 * Checks in turn that an operand is exactly a JitVector, belongs to the given back end and is long
 * enough, and ends the process at the first failure.
 */
#include "engine/tensor/jit/JitOperands.h"

#include <string>
#include <typeinfo>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

const JitVector& jitOperand(const VectorTensor& v, int size, const ComputeBackend* backend, const char* role) {
  // The type test comes first because the static_cast at the end relies on it.
  if (typeid(v) != typeid(JitVector)) {
    const std::string message = std::string("a JIT ") + role + " must be a JIT vector";
    engineFatal(__FILE__, __LINE__, "typeid(v) == typeid(JitVector)", message.c_str());
  }
  if (backend != nullptr && v.backend() != backend) {
    const std::string message = std::string("a JIT ") + role + " must come from the same back end";
    engineFatal(__FILE__, __LINE__, "v.backend() == backend", message.c_str());
  }
  if (v.size() < size) {
    const std::string message = std::string("a JIT ") + role + " is too short";
    engineFatal(__FILE__, __LINE__, "v.size() >= size", message.c_str());
  }
  return static_cast<const JitVector&>(v);
}

JitVector& jitOperand(VectorTensor& v, int size, const ComputeBackend* backend, const char* role) {
  // Dropping const is valid here, since the caller passed a vector it may modify.
  return const_cast<JitVector&>(jitOperand(static_cast<const VectorTensor&>(v), size, backend, role));
}

}  // namespace morvanta
