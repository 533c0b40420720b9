#pragma once

#include <cstdint>

namespace morvanta {

class ComputeBackend;
class ParameterStore;

// Root of every tensor interface. Each tensor knows the back end that made it,
// the ParameterStore that owns it (null while it is not in a store) and the
// running id that store gave it (-1 while unowned).
class TensorBase {
 public:
  TensorBase() = default;
  TensorBase(const TensorBase&) = delete;
  TensorBase& operator=(const TensorBase&) = delete;
  virtual ~TensorBase() = default;

  ComputeBackend* backend() const { return backend_; }
  ParameterStore* owner() const { return owner_; }
  std::int64_t id() const { return id_; }

  // Set by the creating back end.
  void setBackend(ComputeBackend* backend) { backend_ = backend; }
  // Set by ParameterStore::adopt.
  void setOwnership(ParameterStore* owner, std::int64_t id) {
    owner_ = owner;
    id_ = id;
  }

 private:
  ComputeBackend* backend_ = nullptr;
  ParameterStore* owner_ = nullptr;
  std::int64_t id_ = -1;
};

}  // namespace morvanta
