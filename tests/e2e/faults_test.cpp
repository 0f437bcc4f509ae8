// Real machine faults in a child process: each ends as the failure report of
// its kind and text with exit status 1, never as a death by signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/checker_output.h"
#include "tests/support/heap_replaced.h"
#include "tests/support/run_program.h"

namespace {

using checker_output::report;
using checker_output::name_error;
using checker_output::use_error;
using checker_output::storage_error;
using checker_output::program_error;
using checker_output::constraint_error;

struct fault_case {
  std::string mode;
  std::string report;
  std::string out;  // what the mode writes to standard output first
};

const std::string stack_overflow_report = report(storage_error, "stack overflow (or erroneous memory access)");

std::vector<fault_case> fault_cases() {
  return {
      {"null-read", report(program_error, "EXCEPTION_ACCESS_VIOLATION")},
      // Address 1 is not a multiple of 4: no probe of the page above.
      {"odd-address-read", report(program_error, "EXCEPTION_ACCESS_VIOLATION")},
      {"stack-overflow", stack_overflow_report},
      // A region around the fault does not take it: the run ends at the
      // first overflow, without going back into the code it interrupted.
      {"two-stack-overflows", stack_overflow_report},
      // SIGILL and SIGTRAP: no fault code of their own.
      {"illegal-instruction", report(program_error, "unhandled signal")},
      {"breakpoint-instruction", report(program_error, "unhandled signal")},
      // SIGBUS for alignment: x86-64 with its alignment-check flag set, ARM64
      // by a load-exclusive.
      {"misaligned", report(constraint_error, "EXCEPTION_DATATYPE_MISALIGNMENT")},
      // Inside the C library: the handler raises at the point of the fault
      // there as anywhere, and the run leaves the library's code behind.
      {"strlen-of-null", report(program_error, "EXCEPTION_ACCESS_VIOLATION")},
      {"memcpy-from-null", report(program_error, "EXCEPTION_ACCESS_VIOLATION")},
      {"memcpy-to-null", report(program_error, "EXCEPTION_ACCESS_VIOLATION")},
      // Standard output's lock stays taken by the call the fault left; the
      // report goes to standard error and the exit processing does not wait.
      {"printf-of-bad-string", report(program_error, "EXCEPTION_ACCESS_VIOLATION")},
      // The same inside a write to standard error: the report does not go
      // through that stream, only to its descriptor.
      {"fault-in-stderr-write", report(program_error, "EXCEPTION_ACCESS_VIOLATION")},
  };
}

// The fault program: VX_FAULT_CHILD, or the one of this build.
std::filesystem::path fault_child() { return test_support::program_path("VX_FAULT_CHILD", VX_FAULT_CHILD_PATH); }

test_support::run_result run_child(test_support::run_options options) {
  return test_support::run_program(fault_child(), options);
}

// The lowest descriptor that a child started now finds free: this process's
// own pass to it unless marked close-on-exec (ctest hands each test the log
// it writes, as descriptor 3).
int first_free_descriptor_of_a_child() {
  int fd = 3;
  for (int flags = fcntl(fd, F_GETFD); flags >= 0 && (flags & FD_CLOEXEC) == 0; flags = fcntl(fd, F_GETFD)) ++fd;
  return fd;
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
      // Standard error is no stream: the report goes to its descriptor all
      // the same, past the stream the fault came in.
      {"fault-in-report", "before the failure\n", report(constraint_error, "fault_child:2 explicit raise")},
      {"fault-at-exit-after-failure", "before the failure\n", report(constraint_error, "fault_child:3 explicit raise")},
      {"fault-at-exit-after-normal-end", "before the end\n", report(program_error, "EXCEPTION_ACCESS_VIOLATION")},
      // Not a fault but a failure raised in that exit routine: the same end.
      {"raise-at-exit-after-normal-end", "before the end\n", report(constraint_error, "fault_child:6 explicit raise")},
      // The fault in the heap while the report's copy is taken finishes the
      // report already formed: the first failure's own.
      {"fault-in-report-copy", "before the failure\n", report(constraint_error, "fault_child:4 explicit raise")},
      // Inside the C library's stream code, in an exit routine after the report.
      {"stream-fault-at-exit-after-failure", "before the failure\n",
       report(constraint_error, "fault_child:5 explicit raise")},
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

// Where no alternate stack can be mapped (a system short of address space)
// the run goes on without one: every other fault is still reported; a stack
// overflow alone is not (the kernel has no room for the handler's frame)
// and ends the run by its signal.
TEST(machine_fault, without_an_alternate_stack_only_a_stack_overflow_goes_uncaught) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "an alternate signal stack is POSIX's";
  }
#ifdef VX_HEAP_REPLACED
  GTEST_SKIP() << "the sanitizer's run-time sets an alternate stack of its own, on which the overflow is caught";
#endif
  struct case_row {
    const char* mode;
    std::string out;
    std::string err;
    int status;
    int signal;
  };
  const case_row cases[] = {
      {"alternate-stack-guard", "no alternate stack\n", "", 0, 0},
      {"null-read", "", report(program_error, "EXCEPTION_ACCESS_VIOLATION"), 1, 0},
      {"misaligned", "", report(constraint_error, "EXCEPTION_DATATYPE_MISALIGNMENT"), 1, 0},
      {"stack-overflow", "", "", -1, SIGSEGV},
  };
  for (const case_row& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto r = run_child({.args = {"without-alternate-stack", c.mode}});
    if (r.exit_status == 4) GTEST_SKIP() << "no system-call filter can be set here (an emulator keeps them to itself)";
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.signal, c.signal);
  }
}

// The stack's limit says how far below its top a fault is the stack's
// overflow: the limit and the kernel's guard gap below it; the 1 GiB below
// the top where there is no limit; from the first page up where the limit
// exceeds the address space itself.
TEST(machine_fault, the_stack_limit_sets_how_far_down_a_fault_is_an_overflow) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "the stack's limit is POSIX's; Windows tells an overflow by its own exception";
  }
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) {
    GTEST_SKIP() << "the limit would fall on the program's wrapper, which maps the program's stack itself";
  }
  struct zone_row {
    std::uint64_t limit;
    const char* mebibytes_below;
    const char* out;
  };
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  const zone_row rows[] = {
      {8 * mebibyte, "4", "stack\n"},
      {8 * mebibyte, "512", "not stack\n"},
      {RLIM_INFINITY, "512", "stack\n"},
      {RLIM_INFINITY, "2048", "not stack\n"},
      // 2^60 bytes; 64 TiB down, half the address space.
      {std::uint64_t{1} << 60, "67108864", "stack\n"},
      {8 * mebibyte, "67108864", "not stack\n"},
  };
  for (const zone_row& row : rows) {
    SCOPED_TRACE(std::to_string(row.limit) + " bytes, " + row.mebibytes_below + " MiB down");
    const auto r = run_child({.limits = {{RLIMIT_STACK, row.limit}}, .args = {"stack-zone", row.mebibytes_below}});
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
}

// A sandbox that refuses the cross-process copy and pipes (as container
// runtimes' filters may), or a descriptor table with no room left, cannot
// change how a stack overflow is told apart: the stack's bounds were
// recorded at start, and the fault asks nothing of the system.
TEST(machine_fault, stack_overflow_is_told_apart_whatever_the_system_refuses_at_fault_time) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "a system-call filter and descriptor limits are Linux's";
  }
  struct refusal_case {
    const char* name;
    test_support::run_options options;
    const char* not_here;  // why the row cannot run in this build, or null
  };
#ifdef VX_HEAP_REPLACED
  // The sanitizer's run-time is a shared library, loaded with descriptors of
  // its own, and it reads /proc/self/maps itself at the fault.
  const char* const sanitizer = "the sanitizer's run-time needs what the row refuses";
#else
  const char* const sanitizer = nullptr;
#endif
  // Under an emulator the limit falls on the emulator, which then cannot
  // load its own libraries.
  const char* const full_table_not_here =
      std::getenv("VX_PROGRAM_WRAPPER") != nullptr ? "the descriptor limit would fall on the program's wrapper" : sanitizer;
  // A dynamically linked program needs a descriptor before main, to open
  // each shared library in turn: a table with none left stops its loader.
  const char* const no_room_not_here =
      full_table_not_here == nullptr && test_support::names_a_loader(fault_child())
          ? "a dynamically linked program's loader needs a descriptor before main"
          : full_table_not_here;
  const int free_fd = first_free_descriptor_of_a_child();
  const refusal_case cases[] = {
      // Not one descriptor left, not even for /proc/self/maps at start.
      {"descriptor table full", {.limits = {{RLIMIT_NOFILE, free_fd}}, .args = {"stack-overflow"}}, no_room_not_here},
      // Room for one descriptor more, not for the two ends of a pipe.
      {"descriptor table nearly full", {.limits = {{RLIMIT_NOFILE, free_fd + 1}}, .args = {"stack-overflow"}},
       full_table_not_here},
      {"no cross-process copy, no pipe", {.args = {"stack-overflow-without-process-vm-readv"}}, nullptr},
      // Not even /proc/self/maps at start: the bounds from a local's address and the limit.
      {"no file opened", {.args = {"stack-overflow-without-opening"}}, sanitizer},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.not_here != nullptr) {
      std::printf("row \"%s\" not run: %s\n", c.name, c.not_here);
      continue;
    }
    const auto r = run_child(c.options);
    if (r.exit_status == 4) {
      std::printf("row \"%s\" not run: no system-call filter can be set here (an emulator keeps them to itself)\n",
                  c.name);
      continue;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, stack_overflow_report);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

// A parent that blocked every signal and ignored the fault signals cannot
// disarm the handlers: each fault still ends with its report and status 1,
// never with a death by the signal; an ordinary run is unchanged.
TEST(machine_fault, is_reported_whatever_signal_state_the_program_inherits) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "signal masks and dispositions are POSIX's";
  }
  const fault_case cases[] = {
      {"null-read", report(program_error, "EXCEPTION_ACCESS_VIOLATION")},
      {"stack-overflow", stack_overflow_report},
      {"misaligned", report(constraint_error, "EXCEPTION_DATATYPE_MISALIGNMENT")},
      {"illegal-instruction", report(program_error, "unhandled signal")},
      {"breakpoint-instruction", report(program_error, "unhandled signal")},
      {"raise", report(name_error, "s-fileio:889"), "before the failure\n"},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<std::string> args = {c.mode};
    if (c.mode == "raise") args = {"raise", "ADA.IO_EXCEPTIONS.NAME_ERROR", "s-fileio:889"};
    const auto r = run_child({.inherits_blocked = {test_support::run_options::every_signal},
                              .inherits_ignored = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGCHLD},
                              .args = args});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.report);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

// A failed status query of a descriptor is a failure, never an answer: of
// the opened descriptor a failure of the open (the passing example would
// otherwise become a rejection with status 0), of a standard stream at start
// a failure of the start-up, before the banner.
TEST(status_query, that_fails_ends_the_run_with_use_error) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "a system-call filter is Linux's";
  }
  const fault_case cases[] = {
      {"status-query-fails", report(use_error, "s-fileio:891"), checker_output::start_banner},
      {"standard-status-query-fails", report(use_error, "s-fileio:891"), ""},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto r = run_child({.cwd = std::string(VX_SOURCE_DIR) + "/examples", .args = {c.mode}});
    if (r.exit_status == 4) GTEST_SKIP() << "no system-call filter can be set here (an emulator keeps them to itself)";
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.report);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
  }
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
    EXPECT_EQ(r.err, report(constraint_error, "EXCEPTION_INT_DIVIDE_BY_ZERO"));
    EXPECT_EQ(r.exit_status, 1);
  }
  EXPECT_EQ(r.signal, 0);
}

// Every code of each fault signal as the handler reads it: the code names
// the failure, or the signal is one the run does not know.
struct fault_code_row {
  int signal_number;
  int si_code;
  const char* report;
};

TEST(machine_fault, each_code_of_each_fault_signal_names_its_failure) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "signals are POSIX; the Windows build's fault table is tests/windows/e2e/faults_test.cpp";
  }
  // qemu-user stops on an assertion of its own (cpu_exec) when the guest
  // queues itself a fault signal with a chosen code; the ARM64 build's
  // handler meets real faults in the table above.
  if (test_support::processor() == test_support::target_processor::arm64) {
    GTEST_SKIP() << "qemu-user cannot deliver a fault signal that the program queued itself";
  }
  const std::string unknown = "\nraised PROGRAM_ERROR : unhandled signal\n";
  const fault_code_row rows[] = {
      {SIGFPE, FPE_INTDIV, "\nraised CONSTRAINT_ERROR : EXCEPTION_INT_DIVIDE_BY_ZERO\n"},
      {SIGFPE, FPE_INTOVF, "\nraised CONSTRAINT_ERROR : EXCEPTION_INT_OVERFLOW\n"},
      {SIGFPE, FPE_FLTDIV, nullptr},
      {SIGFPE, FPE_FLTOVF, nullptr},
      {SIGFPE, FPE_FLTUND, nullptr},
      {SIGFPE, FPE_FLTRES, nullptr},
      {SIGFPE, FPE_FLTINV, nullptr},
      {SIGFPE, FPE_FLTSUB, nullptr},
      {SIGBUS, BUS_ADRALN, "\nraised CONSTRAINT_ERROR : EXCEPTION_DATATYPE_MISALIGNMENT\n"},
      {SIGBUS, BUS_ADRERR, nullptr},
      {SIGBUS, BUS_OBJERR, nullptr},
      {SIGILL, ILL_PRVOPC, "\nraised PROGRAM_ERROR : EXCEPTION_PRIV_INSTRUCTION\n"},
      {SIGILL, ILL_PRVREG, "\nraised PROGRAM_ERROR : EXCEPTION_PRIV_INSTRUCTION\n"},
      {SIGILL, ILL_ILLOPC, nullptr},
      {SIGTRAP, TRAP_TRACE, "\nraised PROGRAM_ERROR : EXCEPTION_SINGLE_STEP\n"},
      {SIGTRAP, TRAP_BRKPT, nullptr},
#ifdef SEGV_BNDERR
      {SIGSEGV, SEGV_BNDERR, "\nraised CONSTRAINT_ERROR : EXCEPTION_ARRAY_BOUNDS_EXCEEDED\n"},
#endif
  };
  for (const fault_code_row& row : rows) {
    const std::string argument = std::to_string(row.signal_number) + ":" + std::to_string(row.si_code);
    SCOPED_TRACE(argument);
    const auto r = run_child({.args = {"queued-fault", argument}});
    EXPECT_EQ(r.out, "before the fault\n");
    EXPECT_EQ(r.err, row.report != nullptr ? row.report : unknown);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

}  // namespace
