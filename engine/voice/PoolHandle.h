#pragma once

#include <utility>

namespace morvanta {

// A move-only handle on one block lent by a pool (BufferPool, TensorPool).
// With a pool, the item is the pool's slot and the handle only borrows it;
// without a pool, the handle owns an item of its own (made when the pool was
// exhausted) and destroys it on release. Destroying or overwriting a handle
// releases it. The pool pointer does not own the pool: whoever holds
// handles also holds the pool's shared pointer and releases the handles
// first.
template <typename Pool, typename Item>
class PoolHandle {
 public:
  PoolHandle() = default;
  PoolHandle(Item* item, Pool* pool) : item_(item), pool_(pool) {}
  PoolHandle(const PoolHandle&) = delete;
  PoolHandle& operator=(const PoolHandle&) = delete;
  PoolHandle(PoolHandle&& other) noexcept
      : item_(std::exchange(other.item_, nullptr)), pool_(std::exchange(other.pool_, nullptr)) {}
  PoolHandle& operator=(PoolHandle&& other) noexcept {
    if (this != &other) {
      release();
      item_ = std::exchange(other.item_, nullptr);
      pool_ = std::exchange(other.pool_, nullptr);
    }
    return *this;
  }
  ~PoolHandle() { release(); }

  // Gives the item back to its pool, or destroys an item of its own; an
  // empty handle stays empty.
  void release() {
    if (pool_ != nullptr) {
      pool_->giveBack(item_);
    } else {
      delete item_;
    }
    item_ = nullptr;
    pool_ = nullptr;
  }

  bool empty() const { return item_ == nullptr; }
  explicit operator bool() const { return item_ != nullptr; }
  // True when the item is a slot of a pool (false for an own item or none).
  bool pooled() const { return pool_ != nullptr; }
  Pool* pool() const { return pool_; }
  Item* get() const { return item_; }
  Item& operator*() const { return *item_; }
  Item* operator->() const { return item_; }

 private:
  Item* item_ = nullptr;
  Pool* pool_ = nullptr;
};

}  // namespace morvanta
