#pragma once

// A reader/writer lock for the model's process-wide lists (the root registry
// and the event bus listeners). Readers exclude only writers, so deliveries
// may nest and run on several threads at once; a writer waits until no reader
// and no other writer is inside. A waiting writer does not hold back new
// readers. Waiters poll: they sleep on an auto-reset event for at most 5 ms
// between looks, and there is no time-out.
//
// A thread inside a read section must not begin a write section on the same
// lock: the writer would wait for itself forever.

#include <juce_core/juce_core.h>

namespace morvanta {

class ModelReadWriteLock {
 public:
  ModelReadWriteLock() = default;
  ModelReadWriteLock(const ModelReadWriteLock&) = delete;
  ModelReadWriteLock& operator=(const ModelReadWriteLock&) = delete;

  void beginRead();
  void endRead();
  void beginWrite();
  void endWrite();

 private:
  // How long a waiter sleeps before it looks at the counts again.
  static constexpr int pollMilliseconds = 5;

  // Waits until `mayEnter` holds for the counts, then answers with the guard
  // held.
  template <typename Condition>
  void enterGuardWhen(Condition mayEnter);

  juce::SpinLock guard_;
  juce::WaitableEvent released_{false};  // auto-reset
  int writers_ = 0;
  int readers_ = 0;
};

// Holds a read or write section for its lifetime.
template <void (ModelReadWriteLock::*begin)(), void (ModelReadWriteLock::*end)()>
class ScopedModelSection {
 public:
  explicit ScopedModelSection(ModelReadWriteLock& lock) : lock_(lock) { (lock_.*begin)(); }
  ~ScopedModelSection() { (lock_.*end)(); }
  ScopedModelSection(const ScopedModelSection&) = delete;
  ScopedModelSection& operator=(const ScopedModelSection&) = delete;

 private:
  ModelReadWriteLock& lock_;
};

using ScopedModelRead = ScopedModelSection<&ModelReadWriteLock::beginRead, &ModelReadWriteLock::endRead>;
using ScopedModelWrite = ScopedModelSection<&ModelReadWriteLock::beginWrite, &ModelReadWriteLock::endWrite>;

}  // namespace morvanta
