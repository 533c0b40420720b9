#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/voice/RingQueue.h"

namespace morvanta {

// A queue of pooled handles read by several readers, each at its own
// position counted from the front. A reader reads from its position on and
// advances it; trimConsumed() then releases the entries every reader has
// passed. The ring only grows, so a steady stream allocates nothing.
template <typename Handle>
class CursorQueue {
 public:
  explicit CursorQueue(int readers = 1) : positions_(static_cast<std::size_t>(readers), 0) {}

  void setReaders(int readers) { positions_.assign(static_cast<std::size_t>(readers), 0); }
  int readers() const { return static_cast<int>(positions_.size()); }

  void push(Handle handle) { items_.push_back(std::move(handle)); }
  std::size_t size() const { return items_.size(); }
  Handle& operator[](std::size_t i) { return items_[i]; }

  std::size_t position(int reader) const { return positions_[static_cast<std::size_t>(reader)]; }
  // Entries from the reader's position to the back.
  std::size_t unread(int reader) const { return items_.size() - position(reader); }
  void advance(int reader, std::size_t count) {
    std::size_t& p = positions_[static_cast<std::size_t>(reader)];
    ENGINE_CHECK(p + count <= items_.size(), "cursor advanced past the queue");
    p += count;
  }

  // Releases the entries every reader has passed.
  void trimConsumed() {
    std::size_t m = items_.size();
    for (std::size_t p : positions_) m = std::min(m, p);
    if (m == 0) return;
    items_.pop_front(m);
    for (std::size_t& p : positions_) p -= m;
  }

  // Releases every entry and puts every reader back at 0.
  void clear() {
    items_.clear();
    std::fill(positions_.begin(), positions_.end(), 0);
  }

 private:
  RingQueue<Handle> items_;
  std::vector<std::size_t> positions_;
};

}  // namespace morvanta
