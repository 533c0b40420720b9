/*
 * Passes short MIDI messages from one pushing thread to one popping thread through a ring of fixed
 * slots: the FIFO hands out indexes, the slots hold the bytes. A push copies raw bytes, size and
 * time stamp in, and a pop rebuilds a message from them. Refused messages only raise a counter.
 */
#include "processor/services/MidiMessageQueue.h"

#include <cstdio>
#include <cstring>

namespace morvanta {

// AbstractFifo keeps one slot free to tell full from empty.
MidiMessageQueue::MidiMessageQueue(int capacity)
    : fifo_(capacity + 1), slots_(static_cast<std::size_t>(capacity + 1)) {}

bool MidiMessageQueue::tryPush(const juce::MidiMessage& message) {
  const int size = message.getRawDataSize();
  if (size <= 0 || size > maxMessageBytes) {
    droppedLong_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  const auto scope = fifo_.write(1);
  if (scope.blockSize1 + scope.blockSize2 == 0) {
    droppedFull_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // The one slot asked for may lie in either block of the ring, so the index comes from the block
  // that is not empty. The scope publishes the slot when it is destroyed, which is after the copy
  // below.
  Slot& slot = slots_[static_cast<std::size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
  std::memcpy(slot.bytes.data(), message.getRawData(), static_cast<std::size_t>(size));
  slot.size = size;
  slot.timeStamp = message.getTimeStamp();
  return true;
}

bool MidiMessageQueue::pop(juce::MidiMessage& message) {
  const auto scope = fifo_.read(1);
  if (scope.blockSize1 + scope.blockSize2 == 0) return false;
  const Slot& slot = slots_[static_cast<std::size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
  message = juce::MidiMessage(slot.bytes.data(), slot.size, slot.timeStamp);
  return true;
}

void MidiMessageQueue::clear() {
  juce::MidiMessage discarded;
  while (pop(discarded)) {
  }
}

void MidiMessageQueue::reportDropsOnce() {
  // Read once, so the count tested and the count printed agree while the MIDI thread goes on
  // counting.
  const std::uint64_t dropped = droppedWhenFull();
  if (reported_ || dropped == 0) return;
  reported_ = true;
  std::fprintf(stderr, "MIDI input: queue of %d messages full, %llu message(s) dropped\n", capacity(),
               static_cast<unsigned long long>(dropped));
}

}  // namespace morvanta
