// The fault program's heap: the C library's, with one allocation that faults on request.
#pragma once

namespace faulting_heap {

// The next allocation faults inside the allocator, at an unmapped address,
// as a C library heap with a broken chain would; the one after is served again.
void fault_on_next_allocation();

}  // namespace faulting_heap
