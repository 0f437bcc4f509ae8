// Children of the batch companion on Windows: CreateProcess in the directory,
// suspended until it is in a job object of its own (ended when closed), with
// an explicit list of the handles it inherits; its outputs on named pipes
// read with overlapped requests.
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/spawn.h"
#include "platform/windows/spawn_reason.h"

namespace platform {

namespace {

static_assert(sizeof(OVERLAPPED) <= sizeof(overlapped_pipe::request));

bool is_directory(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A current directory must leave room for a separator within MAX_PATH.
start_outcome check_directory(const char* directory, std::size_t length) {
  if (std::memchr(directory, '\0', length) != nullptr) return refused(start_result::not_a_directory, refusal::nul_in_name, 0);
  if (length == 0) return refused(start_result::not_a_directory, refusal::no_such_name, ERROR_FILE_NOT_FOUND);
  if (length >= MAX_PATH - 1) return refused(start_result::cannot_enter, refusal::name_too_long, ERROR_FILENAME_EXCED_RANGE);
  const DWORD attributes = GetFileAttributesA(directory);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    const refusal reason = reason_of(error);
    const bool absent = reason == refusal::no_such_name || reason == refusal::other;
    return refused(absent ? start_result::not_a_directory : start_result::cannot_enter, reason, error);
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
  if (reason_of(error) == refusal::no_resources) return busy_at(step::spawn, error);
  if (!is_directory(directory)) return refused(start_result::not_a_directory, refusal::no_such_name, error);
  const start_outcome file = examine_program(program);
  if (file.result != start_result::started) return file;
  if (error == ERROR_BAD_EXE_FORMAT || error == ERROR_ACCESS_DENIED) {
    return refused(start_result::checker_not_executable, reason_of(error), error);
  }
  return refused_at(step::spawn, error);
}

void close_handle(void*& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// A named pipe of this child's: its read end overlapped and kept here, its
// write end inheritable for the child alone (the handle list).
bool make_pipe(overlapped_pipe& p, const void* owner, char which, HANDLE& write_end) {
  char name[96];
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\vx_h308d2e5-lot.%lu.%p.%c", GetCurrentProcessId(), owner, which);
  p.pipe = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                            PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr);
  if (p.pipe == INVALID_HANDLE_VALUE) {
    p.pipe = nullptr;
    return false;
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  write_end = CreateFileA(name, GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr);
  p.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  p.pending = false;
  if (write_end != INVALID_HANDLE_VALUE && p.event != nullptr) return true;
  const DWORD error = GetLastError();
  if (write_end != INVALID_HANDLE_VALUE) CloseHandle(write_end);
  write_end = nullptr;
  close_handle(p.pipe);
  close_handle(p.event);
  SetLastError(error);
  return false;
}

// The side channel: an anonymous pipe, its write end inheritable (for the
// child alone, by the handle list), its buffer larger than any record.
bool make_where_pipe(HANDLE& read_end, HANDLE& write_end) {
  constexpr DWORD record_room = 65536;
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  if (!CreatePipe(&read_end, &write_end, &plain, record_room)) return false;
  if (SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return true;
  const DWORD error = GetLastError();
  CloseHandle(read_end);
  CloseHandle(write_end);
  SetLastError(error);
  return false;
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

// The child inherits these four handles and no other: its standard ones and
// the side channel.
struct handle_list {
  HANDLE handles[4];
  alignas(8) unsigned char storage[256];
  LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
};

bool make_list(handle_list& list) {
  SIZE_T size = 0;
  static_cast<void>(InitializeProcThreadAttributeList(nullptr, 1, 0, &size));  // fails, telling the size
  if (size > sizeof list.storage) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  size = sizeof list.storage;
  list.attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.storage);
  if (!InitializeProcThreadAttributeList(list.attributes, 1, 0, &size)) return false;
  if (UpdateProcThreadAttribute(list.attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list.handles,
                                sizeof list.handles, nullptr, nullptr)) {
    return true;
  }
  DeleteProcThreadAttributeList(list.attributes);
  return false;
}

bool create(const char* program, const char* directory, handle_list& list, PROCESS_INFORMATION& info) {
  char line[MAX_PATH + 3];
  if (!command_line(line, program)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (!make_list(list)) return false;
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = list.handles[0];
  startup.StartupInfo.hStdOutput = list.handles[1];
  startup.StartupInfo.hStdError = list.handles[2];
  startup.lpAttributeList = list.attributes;
  const DWORD flags = CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
  const BOOL made = CreateProcessA(program, line, nullptr, nullptr, TRUE, flags, nullptr, directory,
                                   &startup.StartupInfo, &info);
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(list.attributes);
  SetLastError(error);
  return made != 0;
}

// A job that ends every process in it once its last handle is closed, this
// companion's end included.
HANDLE make_job() {
  const HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) return job;
  CloseHandle(job);
  return nullptr;
}

void release_pipes(child& c) {
  close_handle(c.handles.where);
  close_handle(c.handles.out.pipe);
  close_handle(c.handles.out.event);
  close_handle(c.handles.err.pipe);
  close_handle(c.handles.err.event);
}

// Suspended, put in its job, resumed: no process of its tree is ever outside.
bool place_in_job(child& c, const PROCESS_INFORMATION& info) {
  c.handles.job = make_job();
  if (c.handles.job != nullptr && AssignProcessToJobObject(c.handles.job, info.hProcess) &&
      ResumeThread(info.hThread) != static_cast<DWORD>(-1)) {
    return true;
  }
  const DWORD error = GetLastError();
  static_cast<void>(TerminateProcess(info.hProcess, 1));  // fails only for a process already gone
  static_cast<void>(WaitForSingleObject(info.hProcess, INFINITE));
  close_handle(c.handles.job);
  SetLastError(error);
  return false;
}

}  // namespace

start_outcome examine_program(const char* program) {
  const DWORD attributes = GetFileAttributesA(program);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    const refusal reason = reason_of(error);
    return refused(reason == refusal::no_such_name ? start_result::checker_missing : start_result::checker_not_executable,
                   reason, error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return refused(start_result::checker_not_executable, refusal::permission, ERROR_ACCESS_DENIED);
  }
  return refused(start_result::started, refusal::none, 0);
}

const char descriptor_file_name[] = "VX_H308D2E1.txt";

// Windows has no ids to take (`rules.keep_rights` changes nothing there),
// and its links are not judged: see doc/platforms.md.
start_outcome start_child(const companion_handles& self, const check_rules& rules, const char* program,
                          const char* directory, std::size_t directory_length, child& c) {
  static_cast<void>(rules);
  const start_outcome checked = check_directory(directory, directory_length);
  if (checked.result != start_result::started) return checked;
  if (self.null == nullptr) return refused_at(step::null_device, self.null_error);
  handle_list list{{self.null, nullptr, nullptr, nullptr}, {}, nullptr};
  c.handles.out.pipe = c.handles.err.pipe = c.handles.out.event = c.handles.err.event = nullptr;
  c.handles.where = nullptr;
  if (!make_pipe(c.handles.out, &c, 'o', list.handles[1]) || !make_pipe(c.handles.err, &c, 'e', list.handles[2]) ||
      !make_where_pipe(c.handles.where, list.handles[3]) || !name_where_channel(list.handles[3])) {
    const DWORD error = GetLastError();
    for (HANDLE h : {list.handles[1], list.handles[2], list.handles[3]}) {
      if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    release_pipes(c);
    return reason_of(error) == refusal::no_resources ? busy_at(step::pipe, error) : refused_at(step::pipe, error);
  }
  PROCESS_INFORMATION info{};
  bool started = create(program, directory, list, info);
  DWORD error = GetLastError();
  CloseHandle(list.handles[1]);
  CloseHandle(list.handles[2]);
  CloseHandle(list.handles[3]);
  if (!started) {
    release_pipes(c);
    return refused_start(program, directory, error);
  }
  started = place_in_job(c, info);
  error = GetLastError();
  CloseHandle(info.hThread);
  if (!started) {
    CloseHandle(info.hProcess);
    release_pipes(c);
    return refused_at(step::spawn, error);
  }
  c.handles.process = info.hProcess;
  c.handles.leader_ended = false;
  c.out.length = c.err.length = c.where.length = 0;
  c.out.overflowed = c.err.overflowed = c.where.overflowed = false;
  c.ended = false;
  c.stopped_by = 0;
  c.failed_step = step::none;
  return refused(start_result::started, refusal::none, 0);
}

void end_tree(child& c) {
  if (c.handles.job != nullptr) static_cast<void>(TerminateJobObject(c.handles.job, 1));  // fails only for a job already ended
}

}  // namespace platform
