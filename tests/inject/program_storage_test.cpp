// Heap exhaustion at each allocation of a checker run, for n = 1, 2, ... until
// the run makes fewer than n requests (tests/support/fault_sweep.h): one well-formed report,
// status 1, and exactly the allocation requests that the run and its report
// make, so that a change in the report's own copy shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/inject/injected_run.h"
#include "tests/support/checker_output.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/temp_dir.h"

namespace {

using checker_output::start_banner;
const std::string heap_exhausted = checker_output::report(checker_output::storage_error, "heap exhausted");

// One run with allocation n failing: what it writes and how many allocation
// requests it made, the report's copy of the occurrence included.
struct storage_row {
  long n;
  std::string out;
  std::string err;
  int status;
  long requests;
};

struct storage_case {
  const char* name;
  std::optional<std::string> descriptor;  // none: no descriptor file
  std::vector<storage_row> rows;          // n = 1, 2, ...; the last row is the untouched run
};

// The requests of a run that opens its descriptor: the first scratch chunk
// (module initialisation, before the banner), then open's record, its copy of
// the full name and its copy of the form. A failure adds one request, the
// report's copy, which fails as well when every request from n on fails.
std::vector<storage_row> rows_of_an_opened_run(const std::string& out, int status) {
  return {
      {1, "", heap_exhausted, 1, 2},
      {2, start_banner, heap_exhausted, 1, 3},
      {3, start_banner, heap_exhausted, 1, 4},
      {4, start_banner, heap_exhausted, 1, 5},
      {5, out, "", status, 4},
  };
}

std::vector<storage_case> storage_cases() {
  const std::string passed = checker_output::passed("releve_2026_03.dat");
  const std::string name_error = checker_output::report(checker_output::name_error, "s-fileio:889");
  return {
      {"sample descriptor", test_support::read_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt"),
       rows_of_an_opened_run(passed, 0)},
      // The check fails with the descriptor still open; the clean-up closes it.
      {"run failing check 1", "\\\\MOLVAN\n\\\\FORMAT\n2\n",
       rows_of_an_opened_run(checker_output::failed(checker_output::erreur_1), 0)},
      // Without its own copy (request 2) the report is made from the copy
      // kept on the stack, and still tells the failure that ended the run.
      {"run ending with a report",
       std::nullopt,
       {{1, "", heap_exhausted, 1, 2}, {2, start_banner, name_error, 1, 2}, {3, start_banner, name_error, 1, 2}}},
  };
}

TEST(program_storage, each_allocation_of_a_run_fails_in_turn) {
  for (const storage_case& c : storage_cases()) {
    test_support::temp_dir dir;
    if (c.descriptor) dir.write("VX_H308D2E1.txt", *c.descriptor);
    const std::string count_file = (dir.path() / "requests").string();
    for (const char* variable : {"VX_TEST_FAIL_ALLOCATION", "VX_TEST_FAIL_ALLOCATIONS_FROM"}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << variable);
      // A run that makes fewer requests than n never met its refusal: its
      // outcome alone cannot tell, where the report's copy is refused and
      // the copy on the stack reports all the same.
      const auto with_allocation_refused = [&](std::size_t n) {
        std::filesystem::remove(count_file);
        const auto r = inject::run_injected(
            dir.path(), {{variable, std::to_string(n)}, {"VX_TEST_ALLOCATION_COUNT_FILE", count_file}});
        const std::string requests = test_support::read_file(count_file);
        const storage_row& row = c.rows.at(n - 1);  // the sweep stops at the last row
        EXPECT_EQ(static_cast<std::size_t>(row.n), n);
        checker_output::expect_outcome(r, {row.out, row.err, row.status});
        EXPECT_EQ(requests, std::to_string(row.requests));
        return std::atol(requests.c_str()) < row.n ? fault_sweep::run_was::untouched : fault_sweep::run_was::refused;
      };
      EXPECT_EQ(fault_sweep::refuse_each("allocation", c.rows.size(), with_allocation_refused), c.rows.size() - 1);
    }
  }
}

}  // namespace
