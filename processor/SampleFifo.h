#pragma once

// A single-producer single-consumer queue of samples with a fixed capacity,
// allocated when it is made: pushing into a full queue fails instead of
// growing, so neither end ever allocates, locks or blocks.
//
// One thread pushes and one thread pops. Anything else (draining both ends
// while a chain is rebuilt) must be serialised with both of them by the
// owner; see AudioBlockPath.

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
