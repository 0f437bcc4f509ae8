// Test seams that stand in for platform calls no real stream can be made to fail.
#pragma once

namespace test_seams {

// The n-th push-back from now is refused (1 is the next one); 0 refuses none.
void refuse_unget_at(long n);

// While `refused`, every status query by stream fails with EIO
// (refusing_status.cpp, which opens streams as the POSIX platform does).
void refuse_status_queries(bool refused);

// The n-th heap allocation from now fails (1 is the next one); 0 fails none.
// With `and_later`, every allocation from the n-th on fails.
void fail_allocation_at(long n, bool and_later = false);
// Heap allocations made since the last fail_allocation_at call.
long allocations_seen();
// Blocks the heap has given out and not yet had back, over the whole process:
// the storage balance that a test compares before and after an operation.
long blocks_in_use();

}  // namespace test_seams
