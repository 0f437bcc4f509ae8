// The fault table and the access-violation rule that tells a stack overflow
// from an erroneous access by where the faulting address lies.
#include "run/fault_handler.h"

#include <cstdint>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "run/report.h"

namespace run {

namespace {

bool handler_registered = false;

// The platform answers from what it recorded at start (or, on Windows, from
// the system's description of the page above), never by touching memory, so
// the answer cannot fault again.
fault_failure access_violation(const void* address) {
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  if (where % 4 != 0 || !platform::is_stack_overflow_address(address)) {
    return {&failures::PROGRAM_ERROR, "EXCEPTION_ACCESS_VIOLATION"};
  }
  return {&failures::STORAGE_ERROR, "stack overflow (or erroneous memory access)"};
}

}  // namespace

fault_failure failure_for(platform::fault_code code, const void* address) {
  using platform::fault_code;
  switch (code) {  // GCOVR_EXCL_BR_LINE unreachable: its last branch is a value outside the enumerators, each of which has its case
    case fault_code::access_violation: return access_violation(address);
    case fault_code::stack_overflow: return {&failures::STORAGE_ERROR, "EXCEPTION_STACK_OVERFLOW"};
    case fault_code::datatype_misalignment: return {&failures::CONSTRAINT_ERROR, "EXCEPTION_DATATYPE_MISALIGNMENT"};
    case fault_code::array_bounds_exceeded: return {&failures::CONSTRAINT_ERROR, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"};
    case fault_code::int_divide_by_zero: return {&failures::CONSTRAINT_ERROR, "EXCEPTION_INT_DIVIDE_BY_ZERO"};
    case fault_code::int_overflow: return {&failures::CONSTRAINT_ERROR, "EXCEPTION_INT_OVERFLOW"};
    case fault_code::noncontinuable_exception: return {&failures::PROGRAM_ERROR, "EXCEPTION_NONCONTINUABLE_EXCEPTION"};
    case fault_code::invalid_disposition: return {&failures::PROGRAM_ERROR, "EXCEPTION_INVALID_DISPOSITION"};
    case fault_code::priv_instruction: return {&failures::PROGRAM_ERROR, "EXCEPTION_PRIV_INSTRUCTION"};
    case fault_code::single_step: return {&failures::PROGRAM_ERROR, "EXCEPTION_SINGLE_STEP"};
    case fault_code::other: break;
  }
  return {&failures::PROGRAM_ERROR, "unhandled signal"};
}

// GCOVR_EXCL_START signal death: runs only after a machine fault, whose end writes no counters (libgcov allocates; the heap may be half-made)
void end_for_fault(platform::fault_code code, const void* address) {
  const fault_failure failure = failure_for(code, address);
  terminate_after_fault(*failure.kind, failure.text);
}
// GCOVR_EXCL_STOP

void register_fault_handler() {
  if (handler_registered) return;  // GCOVR_EXCL_BR_LINE unreachable: a run starts once, and registers at its start alone
  platform::register_fault_handler(end_for_fault);
  handler_registered = true;
}

}  // namespace run
