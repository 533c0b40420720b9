#pragma once

// A portable back end that answers to another name, to see how tensors
// treat back ends they may or may not share storage with.

#include <string>

#include "engine/tensor/cpu/PortableBackend.h"

namespace morvanta::test {

class NamedBackend : public PortableBackend {
 public:
  explicit NamedBackend(std::string name, Options options = {}) : PortableBackend(options), name_(std::move(name)) {}
  const char* backendName() const override { return name_.c_str(); }

 private:
  std::string name_;
};

}  // namespace morvanta::test
