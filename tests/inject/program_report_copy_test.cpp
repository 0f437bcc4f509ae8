// The end by a failure whose own copy of the occurrence the heap refuses:
// the files left open are still closed, before the report is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/inject/injected_run.h"
#include "tests/support/checker_output.h"
#include "tests/support/run_program.h"
#include "tests/support/traced.h"
#include "tests/support/temp_dir.h"

namespace {

// The descriptor ends before its format code's line mark: the read of the
// rest of that line fails with the descriptor still open.
const std::string ends_early = "\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n";
const std::string end_error = checker_output::report(checker_output::end_error, "a-textio:617");

// Where the run opened its descriptor, closed it and wrote its report, as
// line numbers of its trace; -1 for what it did not do.
struct order_seen {
  long opened = -1;
  long closed = -1;
  long reported = -1;
};

order_seen order_of(const std::string& trace) {
  order_seen seen;
  std::string descriptor_closed;
  std::istringstream lines(trace);
  long k = 0;
  for (std::string line; std::getline(lines, line); ++k) {
    const bool is_open = line.starts_with("open(") || line.starts_with("openat(");
    const std::size_t result = line.rfind(" = ");
    if (seen.opened < 0 && is_open && line.find("VX_H308D2E1.txt\"") != std::string::npos &&
        result != std::string::npos && line.compare(result + 3, 1, "-") != 0) {
      seen.opened = k;
      descriptor_closed = "close(" + line.substr(result + 3) + ")";
    } else if (seen.opened >= 0 && seen.closed < 0 && line.starts_with(descriptor_closed)) {
      seen.closed = k;
    } else if (seen.reported < 0 && line.starts_with("write(2, \"\\nraised ")) {
      seen.reported = k;
    }
  }
  return seen;
}

// One traced run of the injected checker with the given seams; the request
// count file is written at the run's end, after the report.
struct traced_end {
  test_support::run_result result;
  order_seen order;
  long requests = 0;
};

traced_end traced_run(const std::filesystem::path& dir, const inject::seam_settings& settings) {
  const std::filesystem::path trace = dir / "trace.txt";
  const std::filesystem::path count = dir / "requests";
  std::filesystem::remove(count);
  test_support::run_options options{.cwd = dir};
  for (const char* variable : {"VX_TEST_FAIL_ALLOCATION", "VX_TEST_FAIL_ALLOCATIONS_FROM", "VXRT_MEMORY_LIMIT"}) {
    options.env.emplace_back(variable, std::nullopt);
  }
  for (const auto& [variable, value] : settings) options.env.emplace_back(variable, value);
  options.env.emplace_back("VX_TEST_ALLOCATION_COUNT_FILE", count.string());
  options.args = {"-qq", "-o", trace.string(),
                  test_support::program_path("VX_INJECTED_CHECKER", VX_INJECTED_CHECKER_PATH).string()};
  traced_end end;
  end.result = test_support::run_program("/usr/bin/strace", options);
  end.order = order_of(test_support::read_file(trace));
  end.requests = std::atol(test_support::read_file(count).c_str());
  return end;
}

TEST(program_report_copy, refused_by_the_heap_leaves_the_closing_of_open_files_before_the_report) {
  if (const char* why = test_support::why_not_traced()) GTEST_SKIP() << why;
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/strace")) << "tests/ci/setup.sh installs strace";
  test_support::temp_dir dir;
  dir.write("VX_H308D2E1.txt", ends_early);
  // The report's copy is the last request of a run that ends with a report.
  const traced_end whole = traced_run(dir.path(), {});
  ASSERT_GT(whole.requests, 1);
  const std::string copy_request = std::to_string(whole.requests);
  for (const auto& [name, settings] : std::vector<std::pair<std::string, inject::seam_settings>>{
           {"copy taken", {}},
           {"copy refused", {{"VX_TEST_FAIL_ALLOCATION", copy_request}}},
           {"copy and all after it refused", {{"VX_TEST_FAIL_ALLOCATIONS_FROM", copy_request}}}}) {
    SCOPED_TRACE(name);
    const traced_end end = name == "copy taken" ? whole : traced_run(dir.path(), settings);
    EXPECT_FALSE(end.result.timed_out);
    EXPECT_EQ(end.result.exit_status, 1);
    // The report is the failure's own, never the refusal's.
    EXPECT_EQ(end.result.err, end_error);
    EXPECT_EQ(end.requests, whole.requests);
    ASSERT_GE(end.order.opened, 0);
    EXPECT_GT(end.order.closed, end.order.opened) << "the descriptor left open is closed";
    EXPECT_GT(end.order.reported, end.order.closed) << "before the report is written";
  }
}

}  // namespace
