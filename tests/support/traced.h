// Whether strace can follow the program under test in this build and run.
#pragma once

#include <cstdlib>

#include "tests/support/heap_replaced.h"
#include "tests/support/run_program.h"

namespace test_support {

// Why the program's system calls cannot be traced here, or null when they can.
inline const char* why_not_traced() {
  if (target() != target_system::posix || processor() != target_processor::x86_64) {
    return "strace follows this machine's own programs only";
  }
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) {
    return "a wrapped run's calls are the wrapper's; the unwrapped suite traces the program";
  }
#ifdef VX_HEAP_REPLACED
  return "a sanitizer's run-time stops under ptrace; the suite of the normal build traces the program";
#else
  return nullptr;
#endif
}

}  // namespace test_support
