// The batch companion's own process on POSIX: its start state, names, the
// clock, terminals, standard input and standard output.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/posix/spawn_reason.h"
#include "platform/posix/stop_signal.h"
#include "platform/spawn.h"

namespace platform {

const char checker_file_name[] = "vx_h308d2e5";

namespace {

// EWOULDBLOCK is EAGAIN on Linux; where a system tells them apart, either
// says that nothing can be done now.
constexpr bool would_block(int error) {
#if EAGAIN == EWOULDBLOCK
  return error == EAGAIN;
#else
  return error == EAGAIN || error == EWOULDBLOCK;
#endif
}

// A standard descriptor left closed would be the next pipe's number, which
// the child's own standard descriptors would then overwrite: the null
// device takes it. True when it was closed (F_GETFD fails for that alone).
bool fill_if_closed(int fd) {
  if (fcntl(fd, F_GETFD) >= 0) return false;
  static_cast<void>(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));  // takes the lowest free number: fd
  return true;
}

// Each inherited descriptor is kept from the children by its close-on-exec
// flag, whichever way they are started: in one call where the kernel has
// it (Linux 5.11), else one descriptor at a time up to the open-file limit.
void keep_inherited_from_children() {
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  rlimit limit{};
  static_cast<void>(getrlimit(RLIMIT_NOFILE, &limit));  // fails only for an unknown resource
  const int last = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
  // Close-on-exec is the one descriptor flag; a number not open refuses it (EBADF).
  for (int fd = 3; fd < last; ++fd) static_cast<void>(fcntl(fd, F_SETFD, FD_CLOEXEC));
}

}  // namespace

start_state prepare_companion(companion_handles& self) {
  // A record refused by a reader that left, or past a file-size limit, is
  // then an error of the write, as in the checker.
  prepare_process();
  catch_wait_signals();
  start_state state{};
  state.input_closed = fill_if_closed(0);
  state.output_closed = fill_if_closed(1);
  static_cast<void>(fill_if_closed(2));
  keep_inherited_from_children();
  self.null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  self.null_error = self.null_fd < 0 ? errno : 0;
  return state;
}

std::size_t absolute_name(char* buffer, std::size_t capacity, const char* name, name_refusal& why) {
  const std::size_t length = std::strlen(name);
  std::size_t start = 0;
  if (name[0] != '/') {
    if (getcwd(buffer, capacity) == nullptr) {
      // ERANGE: a current directory longer than the room, so no room.
      why = errno == ERANGE ? name_refusal{refusal::name_too_long, ENAMETOOLONG}
                            : name_refusal{reason_of(errno), static_cast<std::uint32_t>(errno)};
      return 0;
    }
    start = std::strlen(buffer);  // at least "/"
    if (buffer[start - 1] != '/') buffer[start++] = '/';
  }
  if (start + length + 1 > capacity) {
    why = {refusal::name_too_long, ENAMETOOLONG};
    return 0;
  }
  std::memcpy(buffer + start, name, length + 1);
  return start + length;
}


std::uint64_t monotonic_milliseconds() {
  timespec now{};
  static_cast<void>(clock_gettime(CLOCK_MONOTONIC, &now));  // fails only for an unknown clock
  return static_cast<std::uint64_t>(now.tv_sec) * 1000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
}

bool is_terminal(stream s) { return isatty(fileno(s)) == 1; }

// The signals that the companion catches stay blocked but in its one wait
// (stop_signal.cpp): no call below is interrupted.
std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity) {
  const ssize_t got = read(0, buffer, capacity);
  if (got >= 0) return got;
  return would_block(errno) ? -2 : -1;
}

std::uint32_t open_as_standard_input(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return static_cast<std::uint32_t>(errno);
  const int moved = dup2(fd, 0);
  const int error = errno;
  close(fd);
  return moved < 0 ? static_cast<std::uint32_t>(error) : 0;
}

bool rewind_standard_input() { return lseek(0, 0, SEEK_SET) == 0; }

bool output_takes_now() {
  pollfd out{1, POLLOUT, 0};
  // A poll that fails says nothing: the write is tried, and tells.
  return poll(&out, 1, 0) != 0;
}

output_result write_output(const char* bytes, std::size_t length) {
  const ssize_t taken = write(1, bytes, length);
  if (taken >= 0) return {static_cast<std::size_t>(taken), false, false, 0, refusal::none};
  if (would_block(errno)) return {0, true, false, 0, refusal::none};
  if (errno == EPIPE) return {0, false, true, 0, refusal::none};
  return {0, false, false, static_cast<std::uint32_t>(errno), reason_of(errno)};
}

}  // namespace platform
