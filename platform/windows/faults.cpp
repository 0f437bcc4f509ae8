// Machine faults on Windows: the handler of last resort for structured
// exceptions, and a vectored handler for the codes that would never reach
// it, hand the fault back to the system with the faulting thread's context
// rewritten to raise the failure there, at the point of the fault.
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/windows/resume.h"
#include "platform/windows/stack_room.h"

namespace platform {

namespace {

fault_callback the_callback = nullptr;

// A fault that reached the handler of last resort not continuable: the
// system answers the resumption with EXCEPTION_NONCONTINUABLE_EXCEPTION,
// whose dispatch the vectored handler then resumes in the raise of this one.
struct held_fault {
  bool held;
  fault_code code;
  const void* address;
};
held_fault noncontinuable_fault{};

// The code by which debuggers are told a thread's name, for which winpthread
// keeps a vectored handler of its own; it has no name in the system headers.
constexpr DWORD thread_name_exception = 0x406D1388;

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

// Where the resumed thread goes: the failure is raised by the callback,
// which does not return, after the dispatch of the fault has ended.
void raise_resumed(std::uintptr_t code, std::uintptr_t address) {
  noncontinuable_fault.held = false;
  const auto fault = static_cast<fault_code>(code);
  // The overflow took the stack's guard page. The frames that overflowed are
  // left behind from here, so it goes back where it was and the next
  // overflow is reported as this one was. (Should this call's own frames
  // reach that page, the system moves the guard below them, as it does for
  // any stack that grows.)
  if (fault == fault_code::stack_overflow) keep_stack_room_for_overflow();
  the_callback(fault, reinterpret_cast<const void*>(address));
  __builtin_unreachable();
}

LONG resume_in_raise(CONTEXT& context, fault_code code, const void* address) {
  resume_in_call(context, raise_resumed, static_cast<std::uintptr_t>(code), reinterpret_cast<std::uintptr_t>(address));
  return EXCEPTION_CONTINUE_EXECUTION;
}

LONG WINAPI last_resort(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  const fault_code code = code_for(record.ExceptionCode);
  if ((record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) != 0) {
    noncontinuable_fault = {true, code, data_address(record)};
  }
  return resume_in_raise(*pointers->ContextRecord, code, data_address(record));
}

// The codes that something before the handler of last resort resumes or
// swallows. The C run-time's start-up frame resumes the first five at once
// (a misaligned access would trap again without end, the others would go
// unseen); winpthread's handler swallows the thread-name code.
bool lost_before_last_resort(DWORD exception_code) {
  switch (exception_code) {
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_INVALID_HANDLE:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_INT_OVERFLOW:
    case thread_name_exception: return true;
    default: return false;
  }
}

// Called before any frame's handler. Nothing in the program handles a
// structured exception: it has no frame handler and no vectored handler but
// this one. The only takers of these codes are the start-up frame, which
// resumes them, and winpthread, which swallows for a debugger a code that no
// debugger is there to read; so taking them first is what the handler of
// last resort would have done.
LONG WINAPI before_any_frame(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (record.ExceptionCode == EXCEPTION_NONCONTINUABLE_EXCEPTION && noncontinuable_fault.held) {
    return resume_in_raise(*pointers->ContextRecord, noncontinuable_fault.code, noncontinuable_fault.address);
  }
  if (!lost_before_last_resort(record.ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  return resume_in_raise(*pointers->ContextRecord, code_for(record.ExceptionCode), data_address(record));
}

}  // namespace

void register_fault_handler(fault_callback callback) {
  the_callback = callback;
  keep_stack_room_for_overflow();
  // The filter it replaces is the C run-time's, which turns faults into C
  // signals; this program has no signal handlers to pass them to.
  static_cast<void>(SetUnhandledExceptionFilter(last_resort));
  // First in line, before winpthread's, registered when the process started.
  // Without it those codes are resumed or swallowed; the others are still caught.
  static_cast<void>(AddVectoredExceptionHandler(1, before_any_frame));
}

}  // namespace platform
