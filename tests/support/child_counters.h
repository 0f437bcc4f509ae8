// The coverage build's counters of a forked child that runs the program's
// code and ends with _exit, which libgcov does not see; nothing elsewhere.
#pragma once

#if VX_COVERAGE
extern "C" void __gcov_reset();
extern "C" void __gcov_dump();
#endif

namespace test_support {

// Right after the fork: the child counts from nothing, the parent writing its own.
inline void child_counters_begin() {
#if VX_COVERAGE
  __gcov_reset();
#endif
}

// Before the child's _exit.
inline void child_counters_end() {
#if VX_COVERAGE
  __gcov_dump();
#endif
}

}  // namespace test_support
