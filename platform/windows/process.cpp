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

// Nothing a Windows process inherits disarms its handlers: it starts with no
// vectored handler and the system's own filter of last resort, which the
// fault handler replaces. The dispositions of POSIX signals have no
// counterpart here.
void prepare_fault_signals(fault_dispositions /*dispositions*/) {}

// A fault is dispatched at once to the faulting thread; none is sent from
// another process that could be held off.
void hold_faults() {}
void release_faults() {}

namespace {

// Source bytes per request: their text-mode form (each line feed as CR LF)
// fits the buffer on the stack.
constexpr std::size_t request_room = 256;

}  // namespace

// The text-mode form that the C run-time's _write would make, made here and
// handed to the system in one WriteFile, without the run-time's lock of the
// descriptor or its buffer. The count is of the source bytes whose whole form
// the system took.
std::size_t write_to_error_descriptor(const char* bytes, std::size_t length) {
  char translated[2 * request_room];
  std::size_t used = 0;
  const std::size_t source = length < request_room ? length : request_room;
  for (std::size_t i = 0; i < source; ++i) {
    if (bytes[i] == '\n') translated[used++] = '\r';
    translated[used++] = bytes[i];
  }
  DWORD written = 0;
  if (WriteFile(GetStdHandle(STD_ERROR_HANDLE), translated, static_cast<DWORD>(used), &written, nullptr) == 0) return 0;
  std::size_t taken = 0;
  for (std::size_t form = 0; taken < source; ++taken) {
    form += bytes[taken] == '\n' ? 2 : 1;
    if (form > written) break;
  }
  return taken;
}

// Not ExitProcess: it would tell every library (the C run-time's flush and
// its locks among them) that the process detaches.
void end_after_fault(int status) {
  static_cast<void>(TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status)));
  __builtin_trap();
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
