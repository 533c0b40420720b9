#include "runtime/ModelReadWriteLock.h"

namespace morvanta {

void ModelReadWriteLock::beginRead() {
  for (;;) {
    guard_.enter();
    if (writers_ == 0) break;  // leave the loop still holding the guard
    guard_.exit();
    released_.wait(pollMilliseconds);
  }
  ++readers_;
  guard_.exit();
}

void ModelReadWriteLock::endRead() {
  const juce::SpinLock::ScopedLockType hold(guard_);
  if (--readers_ == 0) released_.signal();
}

void ModelReadWriteLock::beginWrite() {
  for (;;) {
    guard_.enter();
    if (writers_ + readers_ == 0) break;
    guard_.exit();
    released_.wait(pollMilliseconds);
  }
  ++writers_;
  guard_.exit();
}

void ModelReadWriteLock::endWrite() {
  const juce::SpinLock::ScopedLockType hold(guard_);
  if (--writers_ == 0) released_.signal();
}

}  // namespace morvanta
