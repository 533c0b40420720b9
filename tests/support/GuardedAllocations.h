#pragma once

// While a GuardedAllocations object lives, every alignedAlloc block is placed
// so that its rounded length ends exactly where a protected page begins: a
// read or write one byte past a buffer's padded capacity faults at once.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

#include "engine/tensor/AlignedBuffer.h"

namespace morvanta::test {

class GuardedAllocations {
 public:
  GuardedAllocations() { setAlignedAllocHooks(&kHooks); }
  ~GuardedAllocations() { setAlignedAllocHooks(nullptr); }
  GuardedAllocations(const GuardedAllocations&) = delete;
  GuardedAllocations& operator=(const GuardedAllocations&) = delete;

  // Blocks handed out and not yet released.
  static std::size_t liveBlocks() {
    std::lock_guard<std::mutex> guard(state().mutex);
    return state().regions.size();
  }

 private:
  struct Region {
    void* start;
    std::size_t length;
  };
  struct State {
    std::mutex mutex;
    std::map<void*, Region> regions;  // by block address
  };
  static State& state() {
    static State s;
    return s;
  }

  static void* allocate(std::size_t alignment, std::size_t rounded) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (alignment > page) return nullptr;
    const std::size_t dataPages = (rounded + page - 1) / page;
    const std::size_t length = (dataPages + 1) * page;
    void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    auto* base = static_cast<std::uint8_t*>(start);
    if (mprotect(base + dataPages * page, page, PROT_NONE) != 0) {
      munmap(start, length);
      return nullptr;
    }
    void* block = base + dataPages * page - rounded;
    std::lock_guard<std::mutex> guard(state().mutex);
    state().regions[block] = Region{start, length};
    return block;
  }

  static bool release(void* block) {
    Region region{};
    {
      std::lock_guard<std::mutex> guard(state().mutex);
      auto found = state().regions.find(block);
      if (found == state().regions.end()) return false;
      region = found->second;
      state().regions.erase(found);
    }
    munmap(region.start, region.length);
    return true;
  }

  static constexpr AlignedAllocHooks kHooks{&GuardedAllocations::allocate, &GuardedAllocations::release};
};

}  // namespace morvanta::test
