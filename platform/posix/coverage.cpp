// Built into the coverage build alone: where and whether a process writes
// its counters. libgcov writes them at exit, which _exit skips; it takes
// GCOV_PREFIX when it writes, so a process may choose its place at its end.
#include "platform/posix/coverage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" void __gcov_dump();

namespace platform {

namespace {

// Lifts the soft limit to the hard one; false when a limit stays.
bool lifted(decltype(RLIMIT_DATA) resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return false;
  if (limit.rlim_cur == limit.rlim_max) return limit.rlim_cur == RLIM_INFINITY || resource == RLIMIT_NOFILE;
  limit.rlim_cur = limit.rlim_max;
  return setrlimit(resource, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || resource == RLIMIT_NOFILE);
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
  if (!data || !address_space || !file_size) return false;
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) return false;
  static_cast<void>(close(probe));  // the null device's close cannot fail
  return true;
}

// A process that cannot write the build tree's counters (it runs with less
// privilege) or whose reads are refused (VX_COVERAGE_RUNS set by the test
// that refuses them: libgcov would not read what is written and start
// again from nothing) writes a tree of its own, merged afterwards.
void write_apart(const char* directory) {
  char prefix[4096];
  const int n = std::snprintf(prefix, sizeof prefix, "%s/%ld", directory, static_cast<long>(getpid()));
  if (n < 0 || static_cast<unsigned>(n) >= sizeof prefix) return;
  static_cast<void>(setenv("GCOV_PREFIX", prefix, 1));  // without it the counters go to the build tree
}

void choose_counter_place() {
  const char* runs = std::getenv("VX_COVERAGE_RUNS");
  if ((runs == nullptr || *runs == '\0') && access(VX_COVERAGE_BUILD_DIR, W_OK) == 0) return;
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
  if (!counters_writable()) return;
  choose_counter_place();
  __gcov_dump();
}

}  // namespace platform
