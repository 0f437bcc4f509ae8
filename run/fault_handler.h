// Machine faults turned into failures: the kind and text for each fault code.
#pragma once

#include "failures/exception_data.h"
#include "platform/platform.h"

namespace run {

// Registers the fault handler with the platform, once per process.
void register_fault_handler();

// The failure of a fault: its kind and text, by the fault's code and, for an
// access violation, by where the faulting address lies.
struct fault_failure {
  const failures::exception_data* kind;
  const char* text;
};
fault_failure failure_for(platform::fault_code code, const void* address);

// What the platform's handler calls on the faulting thread: the failure of
// the fault ends the run at once with its report (terminate_after_fault),
// without going back into whatever the fault interrupted.
[[noreturn]] void end_for_fault(platform::fault_code code, const void* address);

}  // namespace run
