// Environment, floating-point state and process end on Windows.
#include <process.h>
#include <windows.h>

#include <cfenv>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

// A write that the system refuses already fails with an error here. What is
// kept away is the system's own dialog boxes: for a drive without a medium
// (the open fails instead) and for a fault that no handler took.
void prepare_process() {
  static_cast<void>(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX));
}

const char* get_environment(const char* name) { return std::getenv(name); }

void reset_floating_point() {
  // The default environment masks every floating-point exception.
  static_cast<void>(std::fesetenv(FE_DFL_ENV));  // fails only for an invalid environment argument
}

void exit_process(int status) { std::exit(status); }
void end_at_once(int status) { std::_Exit(status); }

// The C library's exit processing (exit routines, flushing and closing of the
// streams), then the end of the process with the run's status.
void end_normally(int status) {
  _cexit();
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace platform
