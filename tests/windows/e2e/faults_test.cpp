// Real machine faults, and raised exception codes, in the Windows build's
// fault program under Wine: each ends as the failure report of the kind and
// text of its exception code, written with CR LF, and exit status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/windows/e2e/windows_build.h"

namespace {

struct fault_case {
  std::vector<std::string> args;
  std::string report;  // with LF line marks
};

const std::vector<fault_case> fault_cases = {
    // Address 0 is a multiple of 4; the probe of address 4096 faults as well.
    {{"null-read"}, "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
    // Address 1 is not a multiple of 4: no probe.
    {{"odd-address-read"}, "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
    // A multiple of 4 with readable memory 4096 bytes above it.
    {{"readable-above"}, "\nraised STORAGE_ERROR : stack overflow (or erroneous memory access)\n"},
    {{"stack-overflow"}, "\nraised STORAGE_ERROR : EXCEPTION_STACK_OVERFLOW\n"},
    {{"divide-by-zero"}, "\nraised CONSTRAINT_ERROR : EXCEPTION_INT_DIVIDE_BY_ZERO\n"},
    {{"privileged-instruction"}, "\nraised PROGRAM_ERROR : EXCEPTION_PRIV_INSTRUCTION\n"},
    {{"single-step"}, "\nraised PROGRAM_ERROR : EXCEPTION_SINGLE_STEP\n"},
    {{"invalid-disposition"}, "\nraised PROGRAM_ERROR : EXCEPTION_INVALID_DISPOSITION\n"},
    // The C run-time resumes an invalid-handle exception; resuming one raised
    // as not continuable makes the system raise its own exception for it.
    {{"raise-noncontinuable", "C0000008"}, "\nraised PROGRAM_ERROR : EXCEPTION_NONCONTINUABLE_EXCEPTION\n"},
    // Codes outside the table.
    {{"illegal-instruction"}, "\nraised PROGRAM_ERROR : unhandled signal\n"},
    {{"breakpoint"}, "\nraised PROGRAM_ERROR : unhandled signal\n"},
    {{"raise-code", "E0000001"}, "\nraised PROGRAM_ERROR : unhandled signal\n"},
    // Codes that no instruction of a 64-bit program raises under Wine (the
    // alignment-check flag is ignored there), raised as such. They are the
    // three that the C run-time's start-up frame would resume; the handler
    // takes them before it, continuable or not.
    {{"raise-code", "80000002"}, "\nraised CONSTRAINT_ERROR : EXCEPTION_DATATYPE_MISALIGNMENT\n"},
    {{"raise-code", "C000008C"}, "\nraised CONSTRAINT_ERROR : EXCEPTION_ARRAY_BOUNDS_EXCEEDED\n"},
    {{"raise-code", "C0000095"}, "\nraised CONSTRAINT_ERROR : EXCEPTION_INT_OVERFLOW\n"},
    {{"raise-noncontinuable", "C000008C"}, "\nraised CONSTRAINT_ERROR : EXCEPTION_ARRAY_BOUNDS_EXCEEDED\n"},
    // An access violation raised without parameters is taken as one at
    // address 0: probed, and the probe faults.
    {{"raise-code", "C0000005"}, "\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\n"},
};

class machine_fault : public windows_e2e::windows_build {};

TEST_F(machine_fault, ends_with_the_report_of_its_exception_code_and_status_1) {
  const auto child = test_support::program_path("VX_FAULT_CHILD", "");
  for (const fault_case& c : fault_cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args.back() : ""));
    const auto r = test_support::run_program(child, {.args = c.args});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, test_support::as_written(c.report));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(r.timed_out);
  }
}

}  // namespace
