// The batch companion's own process on POSIX: signals, standard descriptors,
// names, the clock, terminals and standard input.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/spawn.h"

namespace platform {

const char checker_file_name[] = "vx_h308d2e5";

void prepare_companion() {
  // A record refused by a reader that left is then an error of the write.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));  // fails only for a bad signal number
  // A standard descriptor left closed would be the next pipe's number, which
  // the child's own standard descriptors would then overwrite.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    static_cast<void>(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));  // takes the lowest free number: fd
  }
}

std::size_t absolute_name(char* buffer, std::size_t capacity, const char* name) {
  const std::size_t length = std::strlen(name);
  std::size_t start = 0;
  if (name[0] != '/') {
    if (getcwd(buffer, capacity) == nullptr) return 0;
    start = std::strlen(buffer);
    if (start > 0 && buffer[start - 1] != '/') buffer[start++] = '/';
  }
  if (start + length + 1 > capacity) return 0;
  std::memcpy(buffer + start, name, length + 1);
  return start + length;
}

std::size_t program_name(char* buffer, std::size_t capacity, const char* name) {
  if (std::strchr(name, '/') != nullptr) return absolute_name(buffer, capacity, name);
  const std::size_t length = std::strlen(name);
  if (length + 1 > capacity) return 0;
  std::memcpy(buffer, name, length + 1);
  return length;
}

bool reader_left() { return errno == EPIPE; }

std::uint64_t monotonic_milliseconds() {
  timespec now{};
  static_cast<void>(clock_gettime(CLOCK_MONOTONIC, &now));  // fails only for an unknown clock
  return static_cast<std::uint64_t>(now.tv_sec) * 1000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
}

bool is_terminal(stream s) { return isatty(fileno(s)) == 1; }

std::ptrdiff_t read_standard_input(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = read(0, buffer, capacity);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace platform
