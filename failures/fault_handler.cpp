// The fault table and the access-violation rule that tells a stack overflow
// from an erroneous access by probing the page above the faulting address.
#include "failures/fault_handler.h"

#include <cstdint>

#include "failures/exception_data.h"
#include "failures/occurrence.h"

namespace failures {

namespace {

bool handler_registered = false;
// Set while an access violation is being classified; another one arriving meanwhile is taken as
// erroneous at once instead of probing again.
bool fault_in_progress = false;

// Both pointers refer to static storage, so the value can be returned and copied freely.
struct fault_failure {
  const exception_data* kind;
  const char* text;
};

// Tells the two cases apart by the address: one not divisible by 4, such as 0x1002, is erroneous
// without a probe. An aligned one counts as a stack overflow if the memory stack_probe_distance
// bytes higher is readable.
fault_failure access_violation(const void* address) {
  const fault_failure erroneous{&PROGRAM_ERROR, "EXCEPTION_ACCESS_VIOLATION"};
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  if (where % 4 != 0 || fault_in_progress) return erroneous;
  fault_in_progress = true;
  // Readable memory just above means the fault hit the end of a stack.
  const auto above = reinterpret_cast<const void*>(where + platform::stack_probe_distance);
  // Both returns from here on leave the flag set; raise_for_fault clears it.
  if (!platform::probe_readable(above)) return erroneous;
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
  // Reached by fault_code::other and by a value outside the listed codes.
  return {&PROGRAM_ERROR, "unhandled signal"};
}

}  // namespace

void raise_for_fault(platform::fault_code code, const void* address) {
  const fault_failure failure = failure_for(code, address);
  // Must come before the raise, which jumps away and never returns here; left set, the flag would
  // make later access violations skip the probe and be reported as erroneous.
  fault_in_progress = false;
  raise_from_signal_handler(*failure.kind, failure.text);
}

void register_fault_handler() {
  if (handler_registered) return;
  platform::register_fault_handler(raise_for_fault);
  handler_registered = true;
}

}  // namespace failures
