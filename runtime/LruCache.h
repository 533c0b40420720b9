#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace morvanta {

// A fixed-capacity map that forgets its least recently used entry when full.
// The entries are kept in order of use, most recent first, with a hash map
// from key to entry. Not thread-safe: its owner locks.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {
    index_.max_load_factor(1.0f);
    index_.reserve(capacity);
  }

  // The value of `key` (now the most recently used), or null.
  Value* find(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->second;
  }

  // Stores `value` under `key` as the most recently used entry, replacing the
  // key's value if it has one, else dropping the least recently used entry
  // first when the cache is full.
  void put(const Key& key, Value value) {
    if (auto* existing = find(key)) {
      *existing = std::move(value);
      return;
    }
    if (capacity_ == 0) return;
    if (entries_.size() >= capacity_) {
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
    entries_.emplace_front(key, std::move(value));
    index_.emplace(key, entries_.begin());
  }

  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return capacity_; }

 private:
  using Entries = std::list<std::pair<Key, Value>>;
  std::size_t capacity_;
  Entries entries_;
  std::unordered_map<Key, typename Entries::iterator, Hash> index_;
};

}  // namespace morvanta
