// What only Linux tells the batch companion: its own file, and the
// processors that it may run on.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/spawn.h"

namespace platform {

namespace {

std::size_t up_to_last_separator(char* buffer, std::size_t length) {
  while (length > 0 && buffer[length - 1] != '/') --length;  // GCOVR_EXCL_BR_LINE unreachable: the name holds a '/', as the kernel's link of the program's file is absolute (glibc's own start asserts it) and argv0 was seen to hold one; kept against a /proc of someone's making
  buffer[length] = '\0';
  return length;
}

}  // namespace

std::size_t own_directory(char* buffer, std::size_t capacity, const char* argv0) {
  const ssize_t got = readlink("/proc/self/exe", buffer, capacity - 1);
  if (got > 0) return up_to_last_separator(buffer, static_cast<std::size_t>(got));
  // Without /proc: the name it was started by, when that holds a directory.
  if (argv0 == nullptr || std::strchr(argv0, '/') == nullptr) return 0;  // GCOVR_EXCL_BR_LINE other platform: argv[0] is null only for a program started with no arguments at all, which kernels before 5.18 allow and later ones give an empty name
  name_refusal unknown;  // either way the program's directory is unknown, which the caller says
  const std::size_t length = absolute_name(buffer, capacity, argv0, unknown);
  return length == 0 ? 0 : up_to_last_separator(buffer, length);
}

std::size_t processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // A set that the system gives holds at least the processor asking.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  // The count online, at least one where the system cannot tell (-1).
  return static_cast<std::size_t>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

}  // namespace platform
