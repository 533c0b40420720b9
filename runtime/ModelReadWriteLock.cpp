/*
 * Keeps reader and writer counts under a spin lock that is held just while they are checked or
 * changed, not for a whole section.
 */
#include "runtime/ModelReadWriteLock.h"

namespace morvanta {

template <typename Condition>
void ModelReadWriteLock::enterGuardWhen(Condition mayEnter) {
  for (;;) {
    guard_.enter();
    if (mayEnter()) return;  // still holding the guard
    // Must come before the sleep: endRead and endWrite need the guard to change the counts.
    guard_.exit();
    released_.wait(pollMilliseconds);
  }
}

void ModelReadWriteLock::beginRead() {
  enterGuardWhen([this] { return writers_ == 0; });
  ++readers_;
  guard_.exit();
}

void ModelReadWriteLock::endRead() {
  const juce::SpinLock::ScopedLockType hold(guard_);
  if (--readers_ == 0) released_.signal();
}

void ModelReadWriteLock::beginWrite() {
  enterGuardWhen([this] { return writers_ + readers_ == 0; });
  ++writers_;
  guard_.exit();
}

void ModelReadWriteLock::endWrite() {
  const juce::SpinLock::ScopedLockType hold(guard_);
  if (--writers_ == 0) released_.signal();
}

}  // namespace morvanta
