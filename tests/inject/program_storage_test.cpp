// Heap exhaustion at each allocation of a checker run: one well-formed report,
// status 1, and exactly the allocation requests that the run and its report
// make, so that a change in the report's own copy shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/inject/injected_run.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string banner = "Debut d'execution du programme Ada VX_H308D2E5\n";
const std::string heap_exhausted = "\nraised STORAGE_ERROR : heap exhausted\n";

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
      {2, banner, heap_exhausted, 1, 3},
      {3, banner, heap_exhausted, 1, 4},
      {4, banner, heap_exhausted, 1, 5},
      {5, out, "", status, 4},
  };
}

std::vector<storage_case> storage_cases() {
  const std::string passed =
      banner + "Nom du fichier = releve_2026_03.dat\nFin   d'execution du programme Ada VX_H308D2E5\n";
  const std::string name_error = "\nraised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889\n";
  return {
      {"sample descriptor", test_support::read_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt"),
       rows_of_an_opened_run(passed, 0)},
      // The check fails with the descriptor still open; the clean-up closes it.
      {"run failing check 1", "\\\\MOLVAN\n\\\\FORMAT\n2\n",
       rows_of_an_opened_run(banner + "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU\nERREUR : FORMAT NON CONFORME\n",
                             0)},
      // Without its own copy (request 2) the report is made from the copy
      // kept on the stack, and still tells the failure that ended the run.
      {"run ending with a report",
       std::nullopt,
       {{1, "", heap_exhausted, 1, 2}, {2, banner, name_error, 1, 2}, {3, banner, name_error, 1, 2}}},
  };
}

TEST(program_storage, each_allocation_of_a_run_fails_in_turn) {
  for (const storage_case& c : storage_cases()) {
    test_support::temp_dir dir;
    if (c.descriptor) dir.write("VX_H308D2E1.txt", *c.descriptor);
    const std::string count_file = (dir.path() / "requests").string();
    for (const char* variable : {"VX_TEST_FAIL_ALLOCATION", "VX_TEST_FAIL_ALLOCATIONS_FROM"}) {
      for (const storage_row& row : c.rows) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << variable << "=" << row.n);
        std::filesystem::remove(count_file);
        const auto r = inject::run_injected(
            dir.path(), {{variable, std::to_string(row.n)}, {"VX_TEST_ALLOCATION_COUNT_FILE", count_file}});
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.exit_status, row.status);
        EXPECT_EQ(test_support::read_file(count_file), std::to_string(row.requests));
      }
    }
  }
}

}  // namespace
