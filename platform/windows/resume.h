// Resuming a faulting thread in a call of the program's choice.
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform {

using resumed_routine = void (*)(std::uintptr_t first, std::uintptr_t second);

// Rewrites the context of a fault so that the thread, resumed with it once
// the handler returns EXCEPTION_CONTINUE_EXECUTION, calls routine(first,
// second) on its own stack below the point of the fault, as if the faulting
// instruction had made the call: the stack walk of a later fault goes on
// through the frames the fault left. The routine must not return.
void resume_in_call(CONTEXT& context, resumed_routine routine, std::uintptr_t first, std::uintptr_t second);

}  // namespace platform
