// Real machine faults in a child process: each ends as the failure report of
// its kind and text with exit status 1, never as a death by signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

struct fault_case {
  std::string mode;
  std::string report;
};

std::vector<fault_case> fault_cases() {
  std::vector<fault_case> cases = {
      {"null-read", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
      // Address 1 is not a multiple of 4: no probe of the page above.
      {"odd-address-read", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
      {"divide-by-zero", "\nraised CONSTRAINT_ERROR : EXCEPTION_INT_DIVIDE_BY_ZERO\n"},
      {"stack-overflow", "\nraised STORAGE_ERROR : stack overflow (or erroneous memory access)\n"},
      {"illegal-instruction", "\nraised PROGRAM_ERROR : unhandled signal\n"},
  };
#if defined(__x86_64__)
  cases.push_back({"misaligned", "\nraised CONSTRAINT_ERROR : EXCEPTION_DATATYPE_MISALIGNMENT\n"});
#endif
  return cases;
}

TEST(machine_fault, ends_with_the_report_of_its_kind_and_status_1) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "signals are POSIX; the Windows build's fault table is tests/windows/e2e/faults_test.cpp";
  }
  for (const fault_case& c : fault_cases()) {
    SCOPED_TRACE(c.mode);
    const auto r = test_support::run_program(VX_FAULT_CHILD_PATH, {.args = {c.mode}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.report);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
  }
}

}  // namespace
