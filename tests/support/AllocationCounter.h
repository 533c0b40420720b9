#pragma once

// Linking AllocationCounter.cpp into a test executable replaces the global
// operator new with one that counts its calls.

namespace morvanta::test {

// Allocations through operator new so far, on all threads.
long allocationCount();

}  // namespace morvanta::test
