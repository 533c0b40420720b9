#include "runtime/ModelRootRegistry.h"

#include <algorithm>

#include "runtime/ModelReadWriteLock.h"

namespace morvanta {
namespace {

struct Registry {
  ModelReadWriteLock lock;
  std::vector<const ModelRoot*> roots;
  int nextId = 0;
};

// Made on first use, so that a root made during another unit's static
// initialisation still finds it.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

std::vector<const ModelRoot*> ModelRootRegistry::liveRoots() {
  auto& r = registry();
  const ScopedModelRead read(r.lock);
  return r.roots;
}

int ModelRootRegistry::enter(const ModelRoot& root) {
  auto& r = registry();
  const ScopedModelWrite write(r.lock);
  const int id = r.nextId++;
  r.roots.push_back(&root);  // an allocation failure leaves through the scoped write
  return id;
}

void ModelRootRegistry::leave(const ModelRoot& root) {
  auto& r = registry();
  const ScopedModelWrite write(r.lock);
  r.roots.erase(std::remove(r.roots.begin(), r.roots.end(), &root), r.roots.end());
}

}  // namespace morvanta
