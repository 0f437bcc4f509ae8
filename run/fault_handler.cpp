// The fault table and the access-violation rule that tells a stack overflow
// from an erroneous access by where the faulting address lies.
#include "failures/fault_handler.h"

#include <cstdint>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/report.h"

namespace failures {

namespace {

bool handler_registered = false;

struct fault_failure {
  const exception_data* kind;
  const char* text;
};

// The platform answers from what it recorded at start (or, on Windows, from
// the system's description of the page above), never by touching memory, so
// the answer cannot fault again.
fault_failure access_violation(const void* address) {
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  if (where % 4 != 0 || !platform::is_stack_overflow_address(address)) {
    return {&PROGRAM_ERROR, "EXCEPTION_ACCESS_VIOLATION"};
  }
  return {&STORAGE_ERROR, "stack overflow (or erroneous memory access)"};
}

fault_failure failure_for(platform::fault_code code, const void* address) {
  using platform::fault_code;
  switch (code) {
    case fault_code::access_violation: return access_violation(address);
    case fault_code::stack_overflow: return {&STORAGE_ERROR, "EXCEPTION_STACK_OVERFLOW"};
    case fault_code::datatype_misalignment: return {&CONSTRAINT_ERROR, "EXCEPTION_DATATYPE_MISALIGNMENT"};
    case fault_code::array_bounds_exceeded: return {&CONSTRAINT_ERROR, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"};
    case fault_code::int_divide_by_zero: return {&CONSTRAINT_ERROR, "EXCEPTION_INT_DIVIDE_BY_ZERO"};
    case fault_code::int_overflow: return {&CONSTRAINT_ERROR, "EXCEPTION_INT_OVERFLOW"};
    case fault_code::noncontinuable_exception: return {&PROGRAM_ERROR, "EXCEPTION_NONCONTINUABLE_EXCEPTION"};
    case fault_code::invalid_disposition: return {&PROGRAM_ERROR, "EXCEPTION_INVALID_DISPOSITION"};
    case fault_code::priv_instruction: return {&PROGRAM_ERROR, "EXCEPTION_PRIV_INSTRUCTION"};
    case fault_code::single_step: return {&PROGRAM_ERROR, "EXCEPTION_SINGLE_STEP"};
    case fault_code::other: break;
  }
  return {&PROGRAM_ERROR, "unhandled signal"};
}

}  // namespace

void raise_for_fault(platform::fault_code code, const void* address) {
  const fault_failure failure = failure_for(code, address);
  raise_from_signal_handler(*failure.kind, failure.text);
}

void end_for_fault(platform::fault_code code, const void* address) {
  const fault_failure failure = failure_for(code, address);
  terminate_after_fault(*failure.kind, failure.text);
}

void register_fault_handler() {
  if (handler_registered) return;
  platform::register_fault_handler(end_for_fault);
  handler_registered = true;
}

}  // namespace failures
