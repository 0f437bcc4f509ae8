// The batch companion's own process on Windows: error mode, inheritance of
// the standard handles, its own file, processors, the clock, terminals and
// standard input.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/spawn.h"

namespace platform {

const char checker_file_name[] = "vx_h308d2e5.exe";

void prepare_companion() {
  // No dialog box for a child's missing medium or fault; children inherit the mode.
  static_cast<void>(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX));
  // A child given this process's standard output would keep a reader of the
  // records waiting for their end as long as it runs.
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      static_cast<void>(SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0));  // a console handle may refuse it
    }
  }
}

std::size_t processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

namespace {

std::size_t up_to_last_separator(char* buffer, std::size_t length) {
  while (length > 0 && buffer[length - 1] != '\\' && buffer[length - 1] != '/') --length;
  buffer[length] = '\0';
  return length;
}

}  // namespace

std::size_t own_directory(char* buffer, std::size_t capacity, const char*) {
  const DWORD got = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(capacity));
  if (got == 0 || got >= capacity) return 0;
  return up_to_last_separator(buffer, got);
}

std::size_t absolute_name(char* buffer, std::size_t capacity, const char* name) {
  const DWORD got = GetFullPathNameA(name, static_cast<DWORD>(capacity), buffer, nullptr);
  return got == 0 || got >= capacity ? 0 : got;
}

// CreateProcess looks for no program in PATH when it is given its name.
std::size_t program_name(char* buffer, std::size_t capacity, const char* name) {
  return absolute_name(buffer, capacity, name);
}

// msvcrt gives EPIPE for a pipe that is being closed or has no reader.
bool reader_left() { return errno == EPIPE; }

std::uint64_t monotonic_milliseconds() { return GetTickCount64(); }

bool is_terminal(stream s) { return _isatty(_fileno(s)) != 0; }

std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return 0;
  const DWORD wanted = capacity > 0x10000000U ? 0x10000000U : static_cast<DWORD>(capacity);
  DWORD got = 0;
  if (ReadFile(input, buffer, wanted, &got, nullptr)) return got;
  // The writer of a pipe that has gone is its end.
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

}  // namespace platform
