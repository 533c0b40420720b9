#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

// A first-in first-out queue on a ring that only grows: once it has reached
// its working size, pushing and popping allocate nothing (a std::deque
// allocates as it advances). Items may be move-only (pool handles, owned
// tensors); popped slots are left moved-from until they are reused.
template <typename T>
class RingQueue {
 public:
  explicit RingQueue(std::size_t capacity = 0) { reserve(capacity); }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t capacity() const { return ring_.size(); }

  void reserve(std::size_t capacity) {
    if (capacity > ring_.size()) grow(capacity);
  }

  void push(T item) {
    if (count_ == ring_.size()) grow(ring_.empty() ? 8 : 2 * ring_.size());
    ring_[slot(count_)] = std::move(item);
    ++count_;
  }

  T& front() { return at(0); }
  T& back() { return at(count_ - 1); }
  T& operator[](std::size_t i) { return at(i); }
  const T& operator[](std::size_t i) const {
    ENGINE_CHECK(i < count_, "ring queue index out of range");
    return ring_[slot(i)];
  }

  // Removes and answers the oldest item.
  T pop() {
    ENGINE_CHECK(count_ > 0, "pop from an empty ring queue");
    T item = std::move(ring_[head_]);
    ring_[head_] = T();
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return item;
  }

  // Drops the `count` oldest items (destroying or releasing them).
  void dropFront(std::size_t count) {
    ENGINE_CHECK(count <= count_, "ring queue drop past its end");
    for (std::size_t i = 0; i < count; ++i) (void)pop();
  }

  // Drops every item; the storage stays.
  void clear() {
    dropFront(count_);
    head_ = 0;
  }

 private:
  std::size_t slot(std::size_t i) const { return (head_ + i) % ring_.size(); }
  T& at(std::size_t i) {
    ENGINE_CHECK(i < count_, "ring queue index out of range");
    return ring_[slot(i)];
  }
  void grow(std::size_t capacity) {
    std::vector<T> next(capacity);
    for (std::size_t i = 0; i < count_; ++i) next[i] = std::move(ring_[slot(i)]);
    ring_ = std::move(next);
    head_ = 0;
  }

  std::vector<T> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace morvanta
