// The audio thread's rule, checked on the real block procedure: after a
// warm-up, the thread that calls processBlock never allocates, frees or
// locks a mutex, through a chain rebuild, a model swap and underruns. Global operator
// new/delete are replaced here and pthread_mutex_lock is wrapped at link
// time (-Wl,--wrap); both count only while the calling thread is armed.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "engine/tensor/cpu/PortableBackend.h"
#include "processor/PointSourceNode.h"
#include "processor/VoiceProcessor.h"
#include "support/VoiceStages.h"
#include "voiceprocessor/ProcessorHarness.h"

namespace {

thread_local bool armed = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};
std::atomic<long> locks{0};

void* allocate(std::size_t size, std::size_t alignment) {
  if (armed) allocations.fetch_add(1);
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size == 0 ? 1 : size);
  return p;
}

// Out of line: inlined into a delete expression, GCC would see free() take
// the pointer of a new expression and warn of a mismatched pair, not knowing
// that the replaced operator new allocates with malloc.
[[gnu::noinline]] void release(void* p) {
  if (p == nullptr) return;
  if (armed) frees.fetch_add(1);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = allocate(size, 0);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t a) {
  void* p = allocate(size, static_cast<std::size_t>(a));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

extern "C" int __real_pthread_mutex_lock(pthread_mutex_t* mutex);
extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (armed) locks.fetch_add(1);
  return __real_pthread_mutex_lock(mutex);
}

namespace morvanta {
namespace {

TEST(AudioThreadGuardTest, TheGuardSeesWhatItGuards) {
  armed = true;
  auto* p = new int(3);
  delete p;
  std::mutex m;
  m.lock();
  m.unlock();
  armed = false;
  EXPECT_EQ(allocations.exchange(0), 1);
  EXPECT_EQ(frees.exchange(0), 1);
  EXPECT_EQ(locks.exchange(0), 1);
}

TEST(AudioThreadGuardTest, TheBlockProcedureNeitherAllocatesNorFreesNorLocks) {
  auto owned = test::makeStandaloneProcessor();
  VoiceProcessor& processor = *owned;
  processor.document().mapState.addSource(
      std::make_unique<PointSourceNode>(std::vector<float>(128, 0.2f), std::vector<float>(4, 0.0f)));
  processor.useModel(test::testModel(nullptr, 64));
  processor.prepareToPlay(48000, 128);
  ASSERT_TRUE(processor.chainRunning());

  constexpr int kBlocks = 2000;
  std::atomic<int> played{0};
  std::thread audio([&] {
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    const auto signal = test::testSignal(128);
    auto next = std::chrono::steady_clock::now();
    for (int block = 0; block < kBlocks; ++block) {
      for (int c = 0; c < 2; ++c) buffer.copyFrom(c, 0, signal.data(), 128);
      armed = block >= 100;
      processor.processBlock(buffer, midi);
      armed = false;
      played.store(block + 1);
      next += std::chrono::microseconds(2667);
      std::this_thread::sleep_until(next);
    }
  });
  while (played.load() < 700) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  processor.restartChain();
  // From block 1200 on, an engine that needs 100 ms for every step, however
  // much input it is given: fewer than 4096 samples per 100 ms cannot keep up
  // with 48000 Hz, so the output underruns.
  while (played.load() < 1200) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  processor.useModel(test::testModel(nullptr, 64, false, 100));
  audio.join();

  EXPECT_GT(processor.blockPath().underruns(), 0);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(frees.load(), 0);
  EXPECT_EQ(locks.load(), 0);
}

}  // namespace
}  // namespace morvanta
