// The batch companion's own process on Windows: error mode, inheritance of
// the standard handles, its own file, processors, the clock, terminals and
// standard input.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/spawn.h"
#include "platform/windows/input_reader.h"
#include "platform/windows/spawn_reason.h"
#include "platform/windows/stop_event.h"

namespace platform {

const char checker_file_name[] = "vx_h308d2e5.exe";

namespace {

// No handle, or one the system no longer knows (a shell's >&- under Wine).
bool is_closed(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  SetLastError(NO_ERROR);
  return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE;
}

// A closed standard handle is the null device, so that writes to it fail
// no call; true when it was closed.
bool fill_if_closed(DWORD which, DWORD access) {
  if (!is_closed(GetStdHandle(which))) return false;
  const HANDLE null = CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (null != INVALID_HANDLE_VALUE) static_cast<void>(SetStdHandle(which, null));  // the handle stays the process's
  return true;
}

}  // namespace

start_state prepare_companion(companion_handles& self) {
  // No dialog box for a child's missing medium or fault; children inherit the mode.
  static_cast<void>(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX));
  static_cast<void>(catch_stop_events());  // without a console there are no console events to take
  start_state state{};
  state.input_closed = fill_if_closed(STD_INPUT_HANDLE, GENERIC_READ);
  state.output_closed = fill_if_closed(STD_OUTPUT_HANDLE, GENERIC_WRITE);
  static_cast<void>(fill_if_closed(STD_ERROR_HANDLE, GENERIC_WRITE));
  // A child given this process's standard output would keep a reader of the
  // records waiting for their end as long as it runs; the children get an
  // explicit list of handles, and these are not inheritable either.
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    if (!is_closed(handle)) static_cast<void>(SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0));  // a console handle may refuse it
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  self.null = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  self.null_error = self.null == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (self.null == INVALID_HANDLE_VALUE) self.null = nullptr;
  return state;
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

std::size_t absolute_name(char* buffer, std::size_t capacity, const char* name, name_refusal& why) {
  const DWORD got = GetFullPathNameA(name, static_cast<DWORD>(capacity), buffer, nullptr);
  if (got == 0) {
    const DWORD error = GetLastError();
    why = {reason_of(error), error};
  } else if (got >= capacity) {
    why = {refusal::name_too_long, ERROR_FILENAME_EXCED_RANGE};
  }
  return got == 0 || got >= capacity ? 0 : got;
}

namespace {

// msvcrt gives EPIPE for a pipe that is being closed or has no reader, and
// EINVAL for some of the system's errors of a pipe whose reader left.
bool reader_left() {
  const DWORD error = GetLastError();
  return errno == EPIPE || error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

std::uint64_t monotonic_milliseconds() { return GetTickCount64(); }

bool is_terminal(stream s) { return _isatty(_fileno(s)) != 0; }

std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity) {
  std::ptrdiff_t got = 0;
  if (take_input(buffer, capacity, got)) return got;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (is_closed(input)) return 0;
  const DWORD wanted = capacity > 0x10000000U ? 0x10000000U : static_cast<DWORD>(capacity);
  DWORD read = 0;
  if (ReadFile(input, buffer, wanted, &read, nullptr)) return read;
  // The writer of a pipe that has gone is its end.
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

std::uint32_t open_as_standard_input(const char* name) {
  const HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  if (!SetStdHandle(STD_INPUT_HANDLE, file)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return error;
  }
  return 0;
}

bool rewind_standard_input() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(input) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER start{};
  return SetFilePointerEx(input, start, nullptr, FILE_BEGIN) != 0;
}

// Windows tells no room of a pipe before the write.
bool output_takes_now() { return true; }

// The stream's own write, for its line-end translation; a standard output
// on Windows does not take part of a request and blocks until it takes it.
output_result write_output(const char* bytes, std::size_t length) {
  const std::size_t taken = write_once(standard_output(), bytes, length);
  if (taken == length) return {taken, false, false, 0, refusal::none};
  if (reader_left()) return {taken, false, true, 0, refusal::none};
  const DWORD error = GetLastError();
  return {taken, false, false, error != 0 ? error : static_cast<std::uint32_t>(ERROR_WRITE_FAULT), refusal::other};
}

}  // namespace platform
