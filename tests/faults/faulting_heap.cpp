// The C library's heap for the fault program, faulting once on request.
#include "tests/faults/faulting_heap.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"

namespace faulting_heap {

namespace {

bool armed = false;
// Behind volatile data, so that the compiler can neither see the address
// nor fold the read away; and unchecked by the undefined-behaviour
// sanitizer, which would report the read itself before the machine faults.
const volatile int* volatile unmapped = reinterpret_cast<const int*>(std::uintptr_t{64});
volatile int sink = 0;

__attribute__((noinline, no_sanitize("undefined"))) void fault_here() { sink = *unmapped; }

}  // namespace

void fault_on_next_allocation() { armed = true; }

}  // namespace faulting_heap

namespace platform {

void* allocate_block(std::size_t size) {
  if (faulting_heap::armed) {
    faulting_heap::armed = false;
    faulting_heap::fault_here();
  }
  return std::malloc(size);
}

void free_block(void* block) { std::free(block); }
#ifdef _WIN32
std::size_t usable_size(void* block) { return _msize(block); }
#else
std::size_t usable_size(void* block) { return malloc_usable_size(block); }
#endif

}  // namespace platform
