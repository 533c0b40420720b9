#pragma once

// Linking AllocationCounter.cpp into a test executable replaces the global
// operator new with one that counts its calls.

#include <cstddef>

namespace morvanta::test {

// Allocations through operator new so far, on all threads.
long allocationCount();
// Allocations through operator new so far on the calling thread.
long threadAllocationCount();
// The largest single allocation through operator new since the last reset.
std::size_t largestAllocation();
void resetLargestAllocation();

}  // namespace morvanta::test
