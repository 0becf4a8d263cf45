// Test hooks of the hosted global heap: make an allocation fail on request and
// count the blocks still alive, so tests can walk every failure path and check
// that nothing leaks.
#pragma once

#include <stddef.h>

namespace hosted {

// The nth GlobalAlloc from now fails (1 = the next one); 0 cancels. One-shot:
// the allocations after it succeed again.
void FailNthAllocation(unsigned n);

// Every GlobalAlloc from the nth one from now on fails, until reset.
void FailAllocationsFrom(unsigned n);

// Cancels any pending allocation fault.
void ResetAllocationFaults();

// GlobalAlloc calls made since the process started (failed ones included), so a
// test can measure how many allocations an operation makes.
unsigned long AllocationCount();

// Global blocks allocated and not yet freed.
size_t LiveGlobalBlocks();

} // namespace hosted
