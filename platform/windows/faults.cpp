// Machine faults on Windows: the handler of last resort for structured
// exceptions raises the failure on the faulting thread, at the point of the
// fault; the raise is a jump that leaves the system's dispatcher behind.
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/stack_room.h"

namespace platform {

namespace {

fault_callback the_callback = nullptr;

fault_code code_for(DWORD exception_code) {
  switch (exception_code) {
    case EXCEPTION_ACCESS_VIOLATION: return fault_code::access_violation;
    case EXCEPTION_STACK_OVERFLOW: return fault_code::stack_overflow;
    case EXCEPTION_DATATYPE_MISALIGNMENT: return fault_code::datatype_misalignment;
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return fault_code::array_bounds_exceeded;
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return fault_code::int_divide_by_zero;
    case EXCEPTION_INT_OVERFLOW: return fault_code::int_overflow;
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return fault_code::noncontinuable_exception;
    case EXCEPTION_INVALID_DISPOSITION: return fault_code::invalid_disposition;
    case EXCEPTION_PRIV_INSTRUCTION: return fault_code::priv_instruction;
    case EXCEPTION_SINGLE_STEP: return fault_code::single_step;
    default: return fault_code::other;
  }
}

// The data address of an access violation is its record's second parameter.
const void* data_address(const EXCEPTION_RECORD& record) {
  if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2) return nullptr;
  return reinterpret_cast<const void*>(record.ExceptionInformation[1]);
}

// A misaligned access traps only with the alignment-check flag set; the raise
// and the report must not trap on their own accesses.
void clear_alignment_check() {
#if defined(__x86_64__)
  __asm__ volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
#endif
}

[[noreturn]] void raise_for(const EXCEPTION_POINTERS& pointers) {
  clear_alignment_check();
  const EXCEPTION_RECORD& record = *pointers.ExceptionRecord;
  the_callback(code_for(record.ExceptionCode), data_address(record));
  __builtin_unreachable();  // the callback raises
}

LONG WINAPI last_resort(EXCEPTION_POINTERS* pointers) { raise_for(*pointers); }

// The C run-time's start-up wraps main in a frame whose filter resumes these
// three codes at once, so they would never reach the handler of last resort
// (and a misaligned access would trap again without end). The program itself
// handles no structured exception, so taking them before any frame does is
// what the last resort would have done.
LONG WINAPI before_start_up_frame(EXCEPTION_POINTERS* pointers) {
  switch (pointers->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_INT_OVERFLOW: raise_for(*pointers);
    default: return EXCEPTION_CONTINUE_SEARCH;
  }
}

}  // namespace

void register_fault_handler(fault_callback callback) {
  the_callback = callback;
  keep_stack_room_for_overflow();
  // The filter it replaces is the C run-time's, which turns faults into C
  // signals; this program has no signal handlers to pass them to.
  static_cast<void>(SetUnhandledExceptionFilter(last_resort));
  // Without it those three codes are resumed as the C run-time decides; the
  // other faults are still caught.
  static_cast<void>(AddVectoredExceptionHandler(1, before_start_up_frame));
}

}  // namespace platform
