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
  std::string out;  // what the mode writes to standard output first
};

const std::string stack_overflow_report = "\nraised STORAGE_ERROR : stack overflow (or erroneous memory access)\n";

std::vector<fault_case> fault_cases() {
  return {
      {"null-read", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
      // Address 1 is not a multiple of 4: no probe of the page above.
      {"odd-address-read", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
      {"stack-overflow", stack_overflow_report},
      // The first handled in a region, the second reported: the alternate
      // stack and the stack's limit serve again after a jump out of the handler.
      {"two-stack-overflows", stack_overflow_report, "first overflow handled\n"},
      // SIGILL and SIGTRAP: no fault code of their own.
      {"illegal-instruction", "\nraised PROGRAM_ERROR : unhandled signal\n"},
      {"breakpoint-instruction", "\nraised PROGRAM_ERROR : unhandled signal\n"},
      // SIGBUS for alignment: x86-64 with its alignment-check flag set, ARM64
      // by a load-exclusive.
      {"misaligned", "\nraised CONSTRAINT_ERROR : EXCEPTION_DATATYPE_MISALIGNMENT\n"},
      // Inside the C library: the handler raises at the point of the fault
      // there as anywhere, and the run leaves the library's code behind.
      {"strlen-of-null", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
      {"memcpy-from-null", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
      {"memcpy-to-null", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
      // Standard output's lock stays taken by the call the fault left; the
      // report goes to standard error and the exit processing does not wait.
      {"printf-of-bad-string", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
      // The same inside a write to standard error: the report does not go
      // through that stream, only to its descriptor.
      {"fault-in-stderr-write", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
  };
}

// The fault program: VX_FAULT_CHILD, or the one of this build.
test_support::run_result run_child(test_support::run_options options) {
  return test_support::run_program(test_support::program_path("VX_FAULT_CHILD", VX_FAULT_CHILD_PATH), options);
}

TEST(machine_fault, ends_with_the_report_of_its_kind_and_status_1) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "signals are POSIX; the Windows build's fault table is tests/windows/e2e/faults_test.cpp";
  }
  for (const fault_case& c : fault_cases()) {
    SCOPED_TRACE(c.mode);
    const auto r = run_child({.args = {c.mode}});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.report);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
  }
}

struct ending_fault_case {
  std::string mode;
  std::string out;
  std::string err;
};

// A fault while the run is already ending: in the C library's writing of the
// report, in the heap while the report's copy is taken, or in an exit routine
// after the report or after a normal end. The process ends with status 1 and
// at most one report, never by the signal, never by a report begun again and
// again; where the exit processing had begun or the heap failed, at once, so
// that the exit routine registered before the faulting one never runs.
TEST(machine_fault, while_the_run_ends_gives_status_1_and_one_report_at_most) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "a standard error replaced by no stream is glibc's; the Windows build's fault table is "
                    "tests/windows/e2e/faults_test.cpp";
  }
  const ending_fault_case cases[] = {
      // Standard error is no stream: nothing of the report can be written.
      {"fault-in-report", "before the failure\n", ""},
      {"fault-at-exit-after-failure", "before the failure\n", "\nraised CONSTRAINT_ERROR : fault_child:3 explicit raise\n"},
      {"fault-at-exit-after-normal-end", "before the end\n", "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
      // The report is made from the copy on the stack: the first failure's own.
      {"fault-in-report-copy", "before the failure\n", "\nraised CONSTRAINT_ERROR : fault_child:4 explicit raise\n"},
  };
  std::string unstaged;
  for (const ending_fault_case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto r = run_child({.args = {c.mode}, .timeout_seconds = 20});
    // Only the replaced standard error needs a C library whose standard
    // streams are variables; the other rows are checked all the same.
    if (c.mode == "fault-in-report" && r.exit_status == 4) {
      unstaged += c.mode + " ";
      continue;
    }
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
  }
  if (!unstaged.empty()) GTEST_SKIP() << unstaged << ": the C library's standard streams cannot be replaced";
}

// The signal handlers' own stack has an inaccessible page below it: a handler
// that overflowed it would fault there rather than write over what lies beneath.
TEST(machine_fault, the_alternate_stack_has_a_guard_page_below_it) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "an alternate signal stack is POSIX's";
  }
  const auto r = run_child({.args = {"alternate-stack-guard"}});
  EXPECT_EQ(r.out, "guarded\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
}

// A sandbox that refuses the cross-process copy (as container runtimes' default
// filters often do) still tells a stack overflow from an erroneous access.
TEST(machine_fault, stack_overflow_is_told_apart_where_a_sandbox_refuses_cross_process_copies) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "a system-call filter is Linux's";
  }
  const auto r = run_child({.args = {"stack-overflow-without-process-vm-readv"}});
  if (r.exit_status == 4) GTEST_SKIP() << "no system-call filter can be set here (an emulator keeps them to itself)";
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, stack_overflow_report);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.signal, 0);
}

// --- the processors' differences ---

// x86-64 traps an integer division by zero; ARM64 has no such trap: the
// quotient is 0, and the run goes on to its normal end.
TEST(machine_fault, an_integer_division_by_zero_is_a_fault_on_x86_64_and_gives_0_on_arm64) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "signals are POSIX; the Windows build's fault table is tests/windows/e2e/faults_test.cpp";
  }
  const auto r = run_child({.args = {"divide-by-zero"}});
  if (test_support::processor() == test_support::target_processor::arm64) {
    EXPECT_EQ(r.out, "1 / 0 = 0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  } else {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nraised CONSTRAINT_ERROR : EXCEPTION_INT_DIVIDE_BY_ZERO\n");
    EXPECT_EQ(r.exit_status, 1);
  }
  EXPECT_EQ(r.signal, 0);
}

}  // namespace
