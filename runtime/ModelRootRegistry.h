#pragma once

#include <vector>

namespace morvanta {

class ModelRoot;

// The process-wide list of live model roots, in order of construction, with
// the counter that hands out root ids. ModelRoot's constructor and destructor
// are the only writers; ids follow the order in which constructors enter the
// registry's write section.
class ModelRootRegistry {
 public:
  ModelRootRegistry() = delete;

  // A copy of the list of live roots, in order of construction.
  static std::vector<const ModelRoot*> liveRoots();

 private:
  friend class ModelRoot;
  // Lists the root and answers its id.
  static int enter(const ModelRoot& root);
  // Removes every occurrence of the root, keeping the order of the others.
  static void leave(const ModelRoot& root);
};

}  // namespace morvanta
