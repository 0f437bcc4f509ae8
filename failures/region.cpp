// The chain of active handler regions and the jump that delivers a failure.
#include "failures/region.h"

#include "failures/occurrence.h"
#include "failures/report.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ASAN 1
#endif
#endif
#ifdef VX_ASAN
extern "C" void __asan_handle_no_return();
#endif

namespace failures {

namespace {

// The point of execution to return to, as the compiler's own non-local jump
// keeps it: frame, resumption address and stack pointer. Neither the signal
// mask nor anything on the heap is involved, so a jump is safe from a fault
// handler and costs a handful of instructions.
struct handler_region {
  void* target[5];
  handler_region* enclosing;
};

handler_region* innermost = nullptr;

}  // namespace

// Kept out of line: the jump target must be this function's own frame.
__attribute__((noinline)) bool run_in_region(region_body body, void* context) {
  handler_region region;  // filled below and by the setjmp
  region.enclosing = innermost;
  innermost = &region;
  if (__builtin_setjmp(region.target) != 0) {
    current_occurrence().exception_raised = true;
    return false;
  }
  body(context);
  innermost = region.enclosing;
  return true;
}

void deliver() {
  handler_region* region = innermost;
  if (region == nullptr) unhandled_exception_terminate();
  innermost = region->enclosing;
#ifdef VX_ASAN
  // The abandoned frames' guard zones must not outlive them.
  __asan_handle_no_return();
#endif
  __builtin_longjmp(region->target, 1);
}

}  // namespace failures
