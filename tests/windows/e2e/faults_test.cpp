// Real machine faults, and raised exception codes, in the Windows build's
// fault program under Wine: each ends as the failure report of the kind and
// text of its exception code, written with CR LF, and exit status 1.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/checker_output.h"
#include "tests/support/processes_left.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/e2e/windows_build.h"

namespace {

using checker_output::report;
using checker_output::storage_error;
using checker_output::program_error;
using checker_output::constraint_error;

struct fault_case {
  std::vector<std::string> args;
  std::string report;  // with LF line marks
  std::string out;     // what comes before it on standard output
};

const std::string access_violation = report(program_error, "EXCEPTION_ACCESS_VIOLATION");
const std::string unhandled_signal = report(program_error, "unhandled signal");

const std::vector<fault_case> fault_cases = {
    // Address 0 is a multiple of 4; the page of address 4096 is not readable.
    {{"null-read"}, access_violation},
    // Address 1 is not a multiple of 4: no probe.
    {{"odd-address-read"}, access_violation},
    // A multiple of 4 with readable memory 4096 bytes above it.
    {{"readable-above"}, report(storage_error, "stack overflow (or erroneous memory access)")},
    {{"stack-overflow"}, report(storage_error, "EXCEPTION_STACK_OVERFLOW")},
    // A region around the overflow does not take it: the run ends at the first.
    {{"stack-overflow-twice"}, report(storage_error, "EXCEPTION_STACK_OVERFLOW")},
    {{"divide-by-zero"}, report(constraint_error, "EXCEPTION_INT_DIVIDE_BY_ZERO")},
    {{"privileged-instruction"}, report(program_error, "EXCEPTION_PRIV_INSTRUCTION")},
    {{"single-step"}, report(program_error, "EXCEPTION_SINGLE_STEP")},
    {{"invalid-disposition"}, report(program_error, "EXCEPTION_INVALID_DISPOSITION")},
    // A frame handler resumes a noncontinuable exception: the system raises
    // its own exception for it.
    {{"resumed-noncontinuable"}, report(program_error, "EXCEPTION_NONCONTINUABLE_EXCEPTION")},
    // Codes outside the table.
    {{"illegal-instruction"}, unhandled_signal},
    {{"breakpoint"}, unhandled_signal},
    // An access violation raised without parameters is taken as one at
    // address 0: probed, and the page above is not readable.
    {{"raise-code", "C0000005"}, access_violation},
    // Inside the C library: the thread is resumed in the raise there as
    // anywhere, and the run leaves the library's code behind; standard
    // output's lock stays taken by the printf the fault left.
    {{"strlen-of-null"}, access_violation},
    {{"memcpy-from-null"}, access_violation},
    {{"memcpy-to-null"}, access_violation},
    {{"printf-of-bad-string"}, access_violation},
    // Standard error's stream buffer broken before the report (of a raised
    // failure, or of a machine fault): the report leaves in one low-level
    // write past that buffer, so it comes out whole all the same.
    {{"fault-in-report"}, report(constraint_error, "fault_child:2 explicit raise"), "before the failure\n"},
    {{"fault-in-report", "null-read"}, access_violation, "before the failure\n"},
    // In an exit routine, after the report or after a normal end: one report at most.
    {{"fault-at-exit-after-failure"}, report(constraint_error, "fault_child:3 explicit raise"), "before the failure\n"},
    {{"fault-at-exit-after-normal-end"}, access_violation, "before the end\n"},
    // Inside the C run-time's stream code (its lock taken) in an exit
    // routine after the report: the report formed first stands, whole.
    {{"stream-fault-at-exit-after-failure"}, report(constraint_error, "fault_child:5 explicit raise"),
     "before the failure\n"},
};

// A fault while the report is made: inside the system heap's code as the
// report's copy is taken (the heap's lock held by the call that faulted), and
// inside the C run-time's stream code as a file left open is closed before
// the report is written (the stream's lock held). The report formed first
// stands, whole; the fault path takes neither lock, so nothing waits. The
// line before the report tells in which module the fault came, and that it
// was the access planted for it.
const std::vector<fault_case> while_reporting_cases = {
    {{"fault-in-report-copy"}, report(constraint_error, "fault_child:4 explicit raise"),
     "before the failure\nfault inside ntdll.dll, in the unmapped page\n"},
    {{"stream-fault-in-report"}, report(constraint_error, "fault_child:6 explicit raise"),
     "before the failure\nfault inside msvcrt.dll, in the unmapped page\n"},
};

// The processes (id and command line) whose current directory is `dir`:
using test_support::end_processes_left;

struct raised_code {
  const char* code;
  std::string report;
};

// Exception codes raised as such, continuable and not: codes that no
// instruction of a 64-bit program raises under Wine (it ignores the
// alignment-check flag, reports INT_MIN / -1 as a division by zero, and
// 64-bit code has no `into` or `bound`), codes that the C run-time's start-up
// frame resumes at once and winpthread swallows, and a code of no meaning.
const raised_code raised_codes[] = {
    {"80000002", report(constraint_error, "EXCEPTION_DATATYPE_MISALIGNMENT")},
    {"C000008C", report(constraint_error, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED")},
    {"C0000095", report(constraint_error, "EXCEPTION_INT_OVERFLOW")},
    {"C0000008", unhandled_signal},  // an invalid handle
    {"C0000092", unhandled_signal},  // the floating-point stack check
    {"406D1388", unhandled_signal},  // a thread's name, told to a debugger
    {"E0000001", unhandled_signal},
    {"C0000025", report(program_error, "EXCEPTION_NONCONTINUABLE_EXCEPTION")},
};

class machine_fault : public windows_e2e::windows_build {
 protected:
  static void expect_reported(const fault_case& c, const std::filesystem::path& cwd = {}) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args.back() : ""));
    const auto r =
        test_support::run_program(test_support::program_path("VX_FAULT_CHILD", ""), {.cwd = cwd, .args = c.args});
    EXPECT_EQ(r.out, test_support::as_written(c.out));
    EXPECT_EQ(r.err, test_support::as_written(c.report));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(r.timed_out);
  }
};

TEST_F(machine_fault, ends_with_the_report_of_its_exception_code_and_status_1) {
  for (const fault_case& c : fault_cases) expect_reported(c);
}

TEST_F(machine_fault, while_the_report_is_made_ends_with_that_report_and_leaves_no_process) {
  for (const fault_case& c : while_reporting_cases) {
    const test_support::temp_dir dir;
    expect_reported(c, dir.path());
    EXPECT_EQ(end_processes_left(dir.path()), std::vector<std::string>{});
  }
}

TEST_F(machine_fault, raised_as_such_continuable_or_not_ends_with_the_report_of_its_code) {
  for (const raised_code& raised : raised_codes) {
    for (const char* form : {"raise-code", "raise-noncontinuable"}) expect_reported({{form, raised.code}, raised.report});
  }
}

}  // namespace
