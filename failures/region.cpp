// The chain of active handler regions and the jump that delivers a failure.
#include "failures/region.h"

#include <setjmp.h>

#include "failures/occurrence.h"
#include "platform/platform.h"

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

#ifdef _WIN32
// The compiler's own non-local jump: it keeps frame, resumption address and
// stack pointer, and restores just those. msvcrt's longjmp on x64 Windows
// instead unwinds every frame between the raise and the region through the
// system's unwinder (RtlUnwindEx) when the buffer names a frame, as setjmp
// makes it: from a fault dispatch it would unwind the dispatcher's frames
// too. The form that skips the unwinder (a null frame) is msvcrt's
// undocumented behaviour, not an interface.
using jump_point = void* [5];
#define VX_SET_JUMP_POINT(point) __builtin_setjmp(point)
#define VX_JUMP_TO(point) __builtin_longjmp(point, 1)
#else
// The C library's documented jump without the signal mask (POSIX _setjmp and
// _longjmp): no system call on either side, safe to take from the fault
// handler, whose signal is never blocked (SA_NODEFER), off its alternate
// stack. It restores the callee-saved registers and keeps the pointer
// mangling and the shadow stack of the C library.
using jump_point = jmp_buf;
#define VX_SET_JUMP_POINT(point) _setjmp(point)
#define VX_JUMP_TO(point) _longjmp(point, 1)
#endif

struct handler_region {
  jump_point target;
  handler_region* enclosing;
};

handler_region* innermost = nullptr;
// Null until the lifecycle installs its action: a pointer given a value at
// start, not in the image, adds no relocation for a static PIE to apply.
constinit unhandled_action on_unhandled = nullptr;

[[noreturn]] void end_unhandled() {
  if (on_unhandled != nullptr) on_unhandled();
  platform::end_at_once(1);
}

}  // namespace

// Kept out of line: the jump point is this function's own frame, and its
// callers need not keep their values in memory around a call that returns twice.
__attribute__((noinline)) bool run_in_region(region_body body, void* context) {
  handler_region region;  // filled below and by the setjmp
  region.enclosing = innermost;
  if (VX_SET_JUMP_POINT(region.target) != 0) {
    current_occurrence().exception_raised = true;
    return false;
  }
  // The region becomes the innermost only once its jump point is filled: a
  // failure raised at any instruction before meets the enclosing one.
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  innermost = &region;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  body(context);
  innermost = region.enclosing;
  return true;
}

void set_unhandled_action(unhandled_action action) { on_unhandled = action; }

void deliver() {
  handler_region* region = innermost;
  if (region == nullptr) end_unhandled();
  innermost = region->enclosing;
#ifdef VX_ASAN
  // The abandoned frames' guard zones must not outlive them.
  __asan_handle_no_return();
#endif
  VX_JUMP_TO(region->target);
}

}  // namespace failures
