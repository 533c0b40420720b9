#pragma once

// A single-producer single-consumer queue of samples with a fixed capacity,
// allocated when it is made: pushing into a full queue fails instead of
// growing, so neither end ever allocates, locks or blocks.
//
// One thread pushes and one thread pops. Anything else (draining both ends
// while a chain is rebuilt) must be serialised with both of them by the
// owner; see AudioBlockPath.

// ThreadSanitizer does not model the queue's memory fences. The queue
// annotates them for clang's sanitizer by itself; for GCC's the same
// annotations are switched on here, before its header is read.
#if defined(__SANITIZE_THREAD__) && !defined(AE_TSAN_ANNOTATE_RELEASE)
namespace moodycamel {
inline int ae_tsan_global;
}
extern "C" void AnnotateHappensBefore(const char*, int, void*);
extern "C" void AnnotateHappensAfter(const char*, int, void*);
#define AE_TSAN_ANNOTATE_RELEASE() AnnotateHappensBefore(__FILE__, __LINE__, (void*)(&::moodycamel::ae_tsan_global))
#define AE_TSAN_ANNOTATE_ACQUIRE() AnnotateHappensAfter(__FILE__, __LINE__, (void*)(&::moodycamel::ae_tsan_global))
#endif
#include <readerwriterqueue/readerwriterqueue.h>

#include <cstddef>

namespace morvanta {

class SampleFifo {
 public:
  explicit SampleFifo(std::size_t capacity) : queue_(capacity), capacity_(capacity) {}
  SampleFifo(const SampleFifo&) = delete;
  SampleFifo& operator=(const SampleFifo&) = delete;

  // False (and the sample is dropped) when the queue is full.
  bool push(float sample) { return queue_.try_enqueue(sample); }
  bool pop(float& sample) { return queue_.try_dequeue(sample); }
  bool dropOne() { return queue_.pop(); }

  // Samples waiting; exact when neither end is moving.
  std::size_t size() const { return queue_.size_approx(); }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return capacity_; }

  // Pops everything (only while the producer is held off).
  void drain() {
    while (queue_.pop()) {
    }
  }

 private:
  moodycamel::ReaderWriterQueue<float> queue_;
  std::size_t capacity_;
};

}  // namespace morvanta
