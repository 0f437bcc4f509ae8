// The one harness of every countdown test: call k of an operation refused,
// for k = 1, 2, ... until a run is untouched by its refusal (SQLite's
// do_faultsim_test). A test gives the body, one run with call k refused and
// its checks; the harness gives the loop, the trace and the bound.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "tests/support/checker_output.h"
#include "tests/support/expect_outcome.h"
#include "tests/support/run_program.h"

namespace fault_sweep {

// What one run met: its refusal, or no call k at all.
enum class run_was { refused, untouched };

// Runs body(k) for k = 1, 2, ..., each under a trace that names `what` and k,
// until the body says its run was untouched; gives how many runs met their
// refusal. A sweep that meets a refusal at every k up to `bound` fails.
template <typename Body>
std::size_t refuse_each(std::string_view what, std::size_t bound, Body&& body) {
  for (std::size_t k = 1; k <= bound; ++k) {
    SCOPED_TRACE(testing::Message() << what << " " << k << " refused");
    if (body(k) == run_was::untouched) return k - 1;
  }
  ADD_FAILURE() << what << ": every run up to " << bound << " met its refusal";
  return bound;
}

// For a body that runs the whole checker: a run that gives the untouched
// run's outcome met no refusal; any other is checked against `refused`.
inline run_was checked_run(const test_support::run_result& r, const checker_output::outcome& untouched,
                           const checker_output::outcome& refused) {
  if (checker_output::gave(r, untouched)) return run_was::untouched;
  checker_output::expect_outcome(r, refused);
  return run_was::refused;
}

}  // namespace fault_sweep
