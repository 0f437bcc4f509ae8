// The C library's own heap refused: a data-segment limit (RLIMIT_DATA) on the
// checker, swept page by page over every size from nothing to well past what a
// run needs. Each run that the C library could start ends as one of a few
// exact outcomes, never by a signal, an abort or a hang.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/inject/injected_run.h"
#include "tests/support/checker_output.h"
#include "tests/support/expect_outcome.h"
#include "tests/support/heap_replaced.h"
#include "tests/support/temp_dir.h"

namespace {

using checker_output::report;
using checker_output::start_banner;

struct data_outcome {
  const char* what;
  checker_output::outcome run;
};

// The first request of the run refused (the first scratch chunk, before the
// banner), so that the failure is raised and reported with no heap at all;
// fopen refused its stream; open's record or copies refused; enough for all.
const std::array<data_outcome, 4> allowed = {{
    {"heap exhausted before the banner",
     checker_output::failed_run("", report(checker_output::storage_error, "heap exhausted"))},
    {"fopen without memory",
     checker_output::failed_run(start_banner, report(checker_output::use_error, "s-fileio:891"))},
    {"heap exhausted in open",
     checker_output::failed_run(start_banner, report(checker_output::storage_error, "heap exhausted"))},
    {"normal run", checker_output::passed_run("releve.dat")},
}};

// Which allowed outcome the run is, or -1.
int outcome_of(const test_support::run_result& r) {
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    if (checker_output::gave(r, allowed[i].run)) return static_cast<int>(i);
  }
  return -1;
}

TEST(program_data_limit, every_limit_ends_in_one_of_the_foreseen_outcomes) {
#ifdef VX_HEAP_REPLACED
  GTEST_SKIP() << "a sanitizer's run-time cannot start under a small data-segment limit";
#endif
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "the wrapper would run under the limit too";
  test_support::temp_dir dir;
  dir.write("VX_H308D2E1.txt", "\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n\\\\FICHIERS\nx\nreleve.dat\n\\\\FINEND\n");
  const std::filesystem::path mark = dir.path() / "started";
  // Every request of the C library's allocator gets pages of its own, and the
  // heap grows by no more than asked: each page step of the limit meets the
  // run's requests one more of them further on.
  const test_support::run_options tuned{.env = {{"MALLOC_MMAP_THRESHOLD_", "0"}, {"MALLOC_TOP_PAD_", "0"}}};
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::array<bool, allowed.size()> seen{};
  for (std::uint64_t limit = 0; limit <= 1024 * 1024; limit += page) {
    SCOPED_TRACE(testing::Message() << "RLIMIT_DATA " << limit);
    std::filesystem::remove(mark);
    test_support::run_options options = tuned;
    options.limits = {{RLIMIT_DATA, limit}};
    const auto r = inject::run_injected(dir.path(), {{"VX_TEST_START_MARK", mark.string()}}, options);
    if (!std::filesystem::exists(mark)) {
      // The C library's start-up could not allocate: the program never began.
      EXPECT_EQ(r.out, "");
      continue;
    }
    const int outcome = outcome_of(r);
    EXPECT_NE(outcome, -1) << "out \"" << r.out << "\", err \"" << r.err << "\", status " << r.exit_status
                          << ", signal " << r.signal << (r.timed_out ? ", timed out" : "");
    if (outcome >= 0) seen[static_cast<std::size_t>(outcome)] = true;
  }
  // Which failures a limit reaches depends on what the C library's start-up
  // takes from the same heap: past it, the room left may already hold the
  // scratch chunk and the stream, so that a limit first meets the run in
  // open. The sweep must reach a failure of the run and the normal run.
  EXPECT_TRUE(seen[0] || seen[1] || seen[2]) << "no limit made the run itself fail";
  EXPECT_TRUE(seen[3]) << "never seen: " << allowed[3].what;
}

}  // namespace
