#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace morvanta {

// The hand-over of MIDI messages from the device's MIDI thread (one
// producer) to the message thread (one consumer). Every slot is made up
// front, so pushing never allocates or locks; a full queue drops the message
// and counts it. Messages longer than any binding can hold (system-exclusive
// over 32 bytes) are dropped on arrival: nothing could match them.
class MidiMessageQueue {
 public:
  static constexpr int defaultCapacity = 1024;
  static constexpr int maxMessageBytes = 32;

  explicit MidiMessageQueue(int capacity = defaultCapacity);

  // MIDI thread. False (and the message counted as dropped) when the queue is
  // full or the message is empty or too long.
  bool tryPush(const juce::MidiMessage& message);

  // Message thread: the oldest message, or false when none is waiting.
  bool pop(juce::MidiMessage& message);

  // Message thread: removes every waiting message.
  void clear();

  int capacity() const { return fifo_.getTotalSize() - 1; }
  int size() const { return fifo_.getNumReady(); }

  // Messages dropped because the queue was full, and because they were too
  // long (or empty), since the queue was made.
  std::uint64_t droppedWhenFull() const { return droppedFull_.load(std::memory_order_relaxed); }
  std::uint64_t droppedTooLong() const { return droppedLong_.load(std::memory_order_relaxed); }

  // Message thread: prints one line to standard error the first time drops
  // because of a full queue are seen, and never again for this queue.
  void reportDropsOnce();

 private:
  struct Slot {
    std::array<std::uint8_t, maxMessageBytes> bytes{};
    int size = 0;
    double timeStamp = 0.0;
  };

  juce::AbstractFifo fifo_;
  std::vector<Slot> slots_;
  std::atomic<std::uint64_t> droppedFull_{0};
  std::atomic<std::uint64_t> droppedLong_{0};
  bool reported_ = false;
};

}  // namespace morvanta
