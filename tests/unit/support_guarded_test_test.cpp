// A failure that escapes a test body fails that test alone: the escape
// probe's tests, run as a child test program, one filter per row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

struct probe_case {
  const char* filter;
  int status;
  std::vector<std::string> present;  // in standard output
  std::vector<std::string> absent;   // from standard output
};

const probe_case probe_cases[] = {
    {"escape_probe.end_error_escapes:escape_probe.runs_after", 1,
     {"failure escaped: ADA.IO_EXCEPTIONS.END_ERROR : a-textio:617\n", "[  FAILED  ] escape_probe.end_error_escapes",
      "[       OK ] escape_probe.runs_after"},
     {}},
    {"escape_probe.empty_message_escapes", 1,
     {"failure escaped: PROGRAM_ERROR\n", "[  FAILED  ] escape_probe.empty_message_escapes"},
     {"PROGRAM_ERROR :"}},
    {"escape_fixture.*:escape_probe.runs_after", 1,
     {"failure escaped: STORAGE_ERROR : heap exhausted\n", "escape_fixture torn down\n",
      "[  FAILED  ] escape_fixture.escapes_from_fixture", "[       OK ] escape_probe.runs_after"},
     {}},
    {"escape_probe.runs_after", 0, {"[  PASSED  ] 1 test"}, {"failure escaped"}},
};

TEST(guarded_test, escaped_failure_fails_its_test_and_the_next_runs) {
  for (const probe_case& c : probe_cases) {
    SCOPED_TRACE(c.filter);
    test_support::run_options options;
    options.args = {std::string("--gtest_filter=") + c.filter};
    const test_support::run_result r = test_support::run_program(VX_ESCAPE_PROBE_PATH, options);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.signal, 0);
    // No failure report: the escape never became unhandled.
    EXPECT_EQ(r.err.find("raised "), std::string::npos) << r.err;
    for (const std::string& text : c.present) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    for (const std::string& text : c.absent) EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

}  // namespace
