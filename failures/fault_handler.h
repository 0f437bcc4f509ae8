// Machine faults turned into failures: the kind and text for each fault code.
#pragma once

#include "platform/platform.h"

namespace failures {

// Registers the fault handler with the platform, once per process.
void register_fault_handler();

// Raises the failure for a fault; the platform's handler calls it on the
// faulting thread. Exposed for tests of the table.
[[noreturn]] void raise_for_fault(platform::fault_code code, const void* address);

}  // namespace failures
