// Built into the coverage build alone: where and whether a process writes
// its counters. libgcov writes them at exit, which _exit skips; it takes
// GCOV_PREFIX when it writes, so a process may choose its place at its end.
#include "platform/posix/coverage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" void __gcov_dump();

namespace platform {

namespace {

// Lifts the soft limit to the hard one, which a process may always do;
// false when a limit stays.
bool lifted(decltype(RLIMIT_DATA) resource) {
  rlimit limit{};
  static_cast<void>(getrlimit(resource, &limit));  // fails only for an unknown resource
  limit.rlim_cur = limit.rlim_max;
  static_cast<void>(setrlimit(resource, &limit));  // see above
  return limit.rlim_max == RLIM_INFINITY;
}

// libgcov needs memory, a descriptor and file room to write. The test
// programs set only the soft limits of a run (tests/support/run_program.cpp),
// which the ended run lifts; a run under a hard limit, or with every
// descriptor taken, cannot be recorded.
bool counters_writable() {
  const bool data = lifted(RLIMIT_DATA);
  const bool address_space = lifted(RLIMIT_AS);
  const bool file_size = lifted(RLIMIT_FSIZE);
  static_cast<void>(lifted(RLIMIT_NOFILE));  // the probe below tells whether a descriptor is free
  // Opened for reading and writing, as libgcov opens its files: an open
  // that the launcher of tests/lot refuses (the null device's, read-only)
  // does not stand in its way.
  const int probe = open("/dev/null", O_RDWR | O_CLOEXEC);
  static_cast<void>(close(probe));  // the null device's close cannot fail, nor matter where none opened
  return data && address_space && file_size && probe >= 0;  // GCOVR_EXCL_BR_LINE unrecorded: false only in a process whose counters cannot be written, which are kept out of the sums (runs/lost)
}

// A process that cannot write the build tree's counters (it runs with less
// privilege) or whose reads are refused (VX_COVERAGE_RUNS set by the test
// that refuses them: libgcov would not read what is written and start
// again from nothing) writes a tree of its own, merged afterwards. The
// directory's name is the build's: with a slash and a process id (a long
// takes 20 characters at most) it fits.
template <std::size_t length>
void write_apart(const char (&directory)[length]) {
  char prefix[length + 24];
  static_cast<void>(std::snprintf(prefix, sizeof prefix, "%s/%ld", directory, static_cast<long>(getpid())));
  static_cast<void>(setenv("GCOV_PREFIX", prefix, 1));  // without it the counters go to the build tree
}

void choose_counter_place() {
  if (std::getenv("VX_COVERAGE_RUNS") == nullptr && access(VX_COVERAGE_BUILD_DIR, W_OK) == 0) return;
  write_apart(VX_COVERAGE_RUNS_DIR "/apart");
}

// Runs at exit before libgcov's own writing, which the objects' destructors
// start. A run that cannot write its counters is not recorded; libgcov's
// complaints, which go to standard error, are kept out of what the run
// wrote there by closing it, now that the program has written its last.
void place_counters_at_exit() {
  // What exit would still flush meets the limits the run had, as without
  // this handler; exit itself ignores a failure to flush.
  static_cast<void>(std::fflush(nullptr));
  if (!counters_writable()) {  // GCOVR_EXCL_BR_LINE unrecorded: runs only in a process whose counters cannot be written, which are kept out of the sums (runs/lost)
    // What libgcov still writes, maybe cut short, stays out of the sums.
    write_apart(VX_COVERAGE_RUNS_DIR "/lost");  // GCOVR_EXCL_LINE unrecorded: runs only in a process whose counters cannot be written, which are kept out of the sums (runs/lost)
    static_cast<void>(close(2));  // its last bytes are written: standard error is unbuffered  // GCOVR_EXCL_LINE unrecorded: runs only in a process whose counters cannot be written, which are kept out of the sums (runs/lost)
    return;  // GCOVR_EXCL_LINE unrecorded: runs only in a process whose counters cannot be written, which are kept out of the sums (runs/lost)
  }
  choose_counter_place();
}

}  // namespace

// Named at every link of a program (platform/CMakeLists.txt), which takes
// this file from the platform's library even where nothing calls into it.
extern "C" __attribute__((constructor)) void vx_register_counter_place() {
  static_cast<void>(std::atexit(place_counters_at_exit));  // fails only with no room for a handler
}

void write_coverage() {
  if (!counters_writable()) return;  // GCOVR_EXCL_BR_LINE unrecorded: taken only in a process whose counters cannot be written, which ends without them
  choose_counter_place();
  __gcov_dump();
}

}  // namespace platform
