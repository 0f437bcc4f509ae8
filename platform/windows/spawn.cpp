// Children of the batch companion on Windows: CreateProcess in the directory,
// two anonymous pipes drained while the process handles are waited for.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/spawn.h"

namespace platform {

namespace {

constexpr start_outcome refused(start_result result, refusal reason, DWORD error) {
  return {result, reason, static_cast<std::uint32_t>(error)};
}

refusal reason_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return refusal::no_such_name;
    case ERROR_DIRECTORY: return refusal::not_a_directory;
    case ERROR_ACCESS_DENIED: return refusal::permission;
    case ERROR_FILENAME_EXCED_RANGE: return refusal::name_too_long;
    default: return refusal::other;
  }
}

bool is_directory(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A current directory must leave room for a separator within MAX_PATH.
start_outcome check_directory(const char* directory, std::size_t length) {
  if (std::memchr(directory, '\0', length) != nullptr) return refused(start_result::not_a_directory, refusal::nul_in_name, 0);
  if (length == 0) return refused(start_result::not_a_directory, refusal::no_such_name, ERROR_FILE_NOT_FOUND);
  const DWORD attributes = GetFileAttributesA(directory);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const refusal reason = reason_of(GetLastError());
    const bool absent = reason == refusal::no_such_name || reason == refusal::other;
    return refused(absent ? start_result::not_a_directory : start_result::cannot_enter, reason, GetLastError());
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return refused(start_result::not_a_directory, refusal::not_a_directory, 0);
  char full[MAX_PATH];
  const DWORD full_length = GetFullPathNameA(directory, MAX_PATH, full, nullptr);
  if (full_length == 0 || full_length >= MAX_PATH - 1) {
    return refused(start_result::cannot_enter, refusal::name_too_long, ERROR_FILENAME_EXCED_RANGE);
  }
  return refused(start_result::started, refusal::none, 0);
}

// Which of the two names the system refused, asked again by their attributes.
start_outcome refused_start(const char* program, const char* directory, DWORD error) {
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_NO_SYSTEM_RESOURCES || error == ERROR_OUTOFMEMORY) {
    return refused(start_result::busy, refusal::other, error);
  }
  if (!is_directory(directory)) return refused(start_result::not_a_directory, refusal::no_such_name, error);
  if (GetFileAttributesA(program) == INVALID_FILE_ATTRIBUTES) {
    return refused(start_result::checker_missing, refusal::no_such_name, error);
  }
  return refused(start_result::checker_not_executable, reason_of(error), error);
}

// A pipe whose write end alone is inherited, by the one child started next.
bool make_pipe(HANDLE& read_end, HANDLE& write_end) {
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  if (!CreatePipe(&read_end, &write_end, &plain, 0)) return false;
  if (SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return true;
  CloseHandle(read_end);
  CloseHandle(write_end);
  return false;
}

HANDLE open_null_device() {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
}

void close_handle(void*& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

// The command line: the program's name in quotes, as its argument 0.
bool command_line(char (&line)[MAX_PATH + 3], const char* program) {
  const std::size_t length = std::strlen(program);
  if (length > MAX_PATH) return false;
  line[0] = '"';
  std::memcpy(line + 1, program, length);
  line[length + 1] = '"';
  line[length + 2] = '\0';
  return true;
}

// The side channel's handle, by its value in the environment that the child
// inherits: one child is started at a time, so the value set is its own.
bool name_where_channel(HANDLE where) {
  char value[24];
  std::size_t n = sizeof value;
  value[--n] = '\0';
  auto left = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(where));
  do {
    value[--n] = static_cast<char>('0' + left % 10);
    left /= 10;
  } while (left != 0);
  return SetEnvironmentVariableA("VX_H308D2E5_WHERE_FD", value + n) != 0;
}

// Only one child is started at a time (the companion has one thread), so the
// inheritable handles at this call are this child's four.
bool create(const char* program, const char* directory, HANDLE in, HANDLE out, HANDLE err, PROCESS_INFORMATION& info) {
  char line[MAX_PATH + 3];
  if (!command_line(line, program)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  return CreateProcessA(program, line, nullptr, nullptr, TRUE, 0, nullptr, directory, &startup, &info) != 0;
}

}  // namespace

start_outcome start_child(const char* program, const char* directory, std::size_t directory_length, child& c) {
  const start_outcome checked = check_directory(directory, directory_length);
  if (checked.result != start_result::started) return checked;
  HANDLE out_read, out_write, err_read, err_write;
  if (!make_pipe(out_read, out_write)) return refused(start_result::busy, refusal::other, GetLastError());
  if (!make_pipe(err_read, err_write)) {
    const DWORD error = GetLastError();
    CloseHandle(out_read);
    CloseHandle(out_write);
    return refused(start_result::busy, refusal::other, error);
  }
  HANDLE where_read, where_write;
  if (!make_pipe(where_read, where_write)) {
    const DWORD error = GetLastError();
    for (HANDLE h : {out_read, out_write, err_read, err_write}) CloseHandle(h);
    return refused(start_result::busy, refusal::other, error);
  }
  HANDLE in = open_null_device();
  PROCESS_INFORMATION info{};
  const bool started = in != INVALID_HANDLE_VALUE && name_where_channel(where_write) &&
                       create(program, directory, in, out_write, err_write, info);
  const DWORD error = GetLastError();
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  CloseHandle(out_write);
  CloseHandle(err_write);
  CloseHandle(where_write);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    CloseHandle(where_read);
    return refused_start(program, directory, error);
  }
  CloseHandle(info.hThread);
  c.handles = {info.hProcess, out_read, err_read, where_read};
  c.out.length = c.err.length = c.where.length = 0;
  c.out.overflowed = c.err.overflowed = c.where.overflowed = false;
  c.ended = false;
  return refused(start_result::started, refusal::none, 0);
}

// CreateProcess tells every refusal at once; a status of 127 is the child's own.
start_outcome examine_program(const char*) { return refused(start_result::started, refusal::none, 0); }

namespace {

// Takes what the pipe holds without waiting; closes it at its end.
void drain(void*& pipe, captured& into) {
  for (;;) {
    if (pipe == nullptr) return;
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
      close_handle(pipe);  // the writer is gone and everything was read
      return;
    }
    if (available == 0) return;
    char spill[4096];
    const std::size_t room = into.capacity - into.length;
    char* target = room > 0 ? into.bytes + into.length : spill;
    const DWORD wanted = static_cast<DWORD>(room > 0 ? (room < available ? room : available)
                                                     : (available < sizeof spill ? available : sizeof spill));
    DWORD got = 0;
    if (!ReadFile(pipe, target, wanted, &got, nullptr) || got == 0) {
      close_handle(pipe);
      return;
    }
    if (room > 0) into.length += got;
    else into.overflowed = true;
  }
}

// An exit code in the range of the system's exception codes is an end by a
// fault that no handler of the child took.
child_end end_of(DWORD code) {
  if ((code & 0xC0000000U) == 0xC0000000U) return {end_kind::exception, code};
  return {end_kind::exited, code};
}

bool finish_if_done(child& c) {
  drain(c.handles.out, c.out);
  drain(c.handles.err, c.err);
  drain(c.handles.where, c.where);
  if (c.handles.out != nullptr || c.handles.err != nullptr || c.handles.where != nullptr) return false;
  if (WaitForSingleObject(c.handles.process, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  c.end = GetExitCodeProcess(c.handles.process, &code) ? end_of(code) : child_end{end_kind::exception, 0};
  close_handle(c.handles.process);
  c.ended = true;
  return true;
}

}  // namespace

void await_children(child* const* children, std::size_t count) {
  if (count > max_children) count = max_children;
  for (;;) {
    bool any_ended = false;
    HANDLE processes[max_children];
    for (std::size_t i = 0; i < count; ++i) {
      processes[i] = children[i]->handles.process;
      any_ended = finish_if_done(*children[i]) || any_ended;
    }
    if (any_ended) return;
    // A child that writes more than its pipe holds waits for a read: look
    // at the pipes again after a while, whether or not a child ended.
    static_cast<void>(WaitForMultipleObjects(static_cast<DWORD>(count), processes, FALSE, 10));
  }
}

void stop_child(child& c) {
  static_cast<void>(TerminateProcess(c.handles.process, 1));  // fails only for a process already gone
  static_cast<void>(WaitForSingleObject(c.handles.process, INFINITE));
  close_handle(c.handles.out);
  close_handle(c.handles.err);
  close_handle(c.handles.where);
  DWORD code = 0;
  c.end = GetExitCodeProcess(c.handles.process, &code) ? end_of(code) : child_end{end_kind::exception, 0};
  close_handle(c.handles.process);
  c.ended = true;
}

}  // namespace platform
