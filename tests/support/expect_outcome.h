// A whole run of a program checked against the outcome expected of it: both
// streams byte for byte, as the build under test writes them, and the status.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/checker_output.h"
#include "tests/support/run_program.h"

namespace checker_output {

// Every byte of both streams and the exit status, each its own failure.
inline void expect_outcome(const test_support::run_result& result, const outcome& expected) {
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.out, test_support::as_written(expected.out));
  EXPECT_EQ(result.err, test_support::as_written(expected.err));
  EXPECT_EQ(result.exit_status, expected.status);
}

// Whether a run gave exactly `expected`, compared as expect_outcome compares.
inline bool gave(const test_support::run_result& r, const outcome& expected) {
  return !r.timed_out && r.signal == 0 && r.out == test_support::as_written(expected.out) &&
         r.err == test_support::as_written(expected.err) && r.exit_status == expected.status;
}

}  // namespace checker_output
