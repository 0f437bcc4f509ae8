// Machine faults turned into failures: the kind and text for each fault code.
#pragma once

#include "platform/platform.h"

namespace failures {

// Registers the fault handler with the platform, once per process.
void register_fault_handler();

// Raises the failure for a fault, as a raise anywhere would. Exposed for the
// tests of the table; a real fault ends the run through end_for_fault.
[[noreturn]] void raise_for_fault(platform::fault_code code, const void* address);

// What the platform's handler calls on the faulting thread: the failure of
// the fault ends the run at once with its report (terminate_after_fault),
// without going back into whatever the fault interrupted.
[[noreturn]] void end_for_fault(platform::fault_code code, const void* address);

}  // namespace failures
