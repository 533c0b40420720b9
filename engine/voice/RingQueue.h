#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

// A FIFO of move-only items on a ring that only grows. A std::deque
// allocates as it advances; this queue allocates only when it holds more
// items than ever before (or than reserve() asked for), so a stage whose
// queue length is bounded allocates nothing once warmed up. A popped slot
// is reset to an empty item, which releases what it held.
template <typename T>
class RingQueue {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t capacity() const { return items_.size(); }

  void reserve(std::size_t capacity) {
    if (capacity > items_.size()) regrow(capacity);
  }
  void push_back(T item) {
    if (count_ == items_.size()) regrow(items_.empty() ? 8 : 2 * items_.size());
    items_[(head_ + count_) % items_.size()] = std::move(item);
    ++count_;
  }
  T& operator[](std::size_t i) {
    ENGINE_CHECK(i < count_, "queue index out of range");
    return items_[(head_ + i) % items_.size()];
  }
  T& front() { return (*this)[0]; }
  T& back() { return (*this)[count_ - 1]; }
  // Moves the front item out.
  T take_front() {
    T item = std::move(front());
    pop_front();
    return item;
  }
  void pop_front() {
    ENGINE_CHECK(count_ > 0, "pop from an empty queue");
    items_[head_] = T();
    head_ = (head_ + 1) % items_.size();
    --count_;
  }
  // Pops `n` items from the front.
  void pop_front(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) pop_front();
  }
  void clear() { pop_front(count_); }

 private:
  void regrow(std::size_t capacity) {
    std::vector<T> grown(capacity);
    for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(items_[(head_ + i) % items_.size()]);
    items_ = std::move(grown);
    head_ = 0;
  }

  std::vector<T> items_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace morvanta
