// The k-th write request of a whole checker run refused, for k = 1, 2, ...
// until the run is untouched (tests/support/fault_sweep.h): a refused line ends the run with its report and
// status 1, with no write after it but the report; the report is one request,
// and a refused report is missing whole. A standard error that takes only part
// of each request gets the rest offered again; one that stops taking at byte k
// of the report keeps bytes 1 .. k-1, and the status stays 1.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/inject/injected_run.h"
#include "tests/support/checker_output.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/temp_dir.h"

namespace {

using checker_output::outcome;
using checker_output::start_banner;
const std::string refused_line_report = checker_output::report(checker_output::device_error, "s-fileio:1037");
const std::string no_descriptor_report = checker_output::report(checker_output::name_error, "s-fileio:889");

struct write_case {
  const char* name;
  std::optional<std::string> descriptor;  // none: no descriptor file
  outcome untouched;
};

std::vector<write_case> write_cases() {
  return {
      {"passing run", "\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n\\\\FICHIERS\nx\nreleve.dat\n\\\\FINEND\n",
       checker_output::passed_run("releve.dat")},
      {"run failing check 1", "\\\\MOLVAN\n", {checker_output::failed(checker_output::erreur_1), "", 0}},
      {"run ending with a report", std::nullopt, checker_output::failed_run(start_banner, no_descriptor_report)},
  };
}

// What a run gives when its k-th write request is refused. The requests are
// the lines of standard output, one each, then the report, whole.
outcome with_write_refused(const write_case& c, std::size_t k) {
  const std::vector<std::string> lines = inject::lines_of(c.untouched.out);
  if (k <= lines.size()) {
    std::string before;
    for (std::size_t i = 0; i + 1 < k; ++i) before += lines[i];
    return {before, refused_line_report, 1};
  }
  return {c.untouched.out, "", c.untouched.status};  // the report refused
}

TEST(program_write, each_write_request_of_a_run_refused_in_turn) {
  for (const write_case& c : write_cases()) {
    test_support::temp_dir dir;
    if (c.descriptor) dir.write("VX_H308D2E1.txt", *c.descriptor);
    SCOPED_TRACE(c.name);
    checker_output::expect_outcome(inject::run_injected(dir.path()), c.untouched);
    const auto with_request_refused = [&](std::size_t k) {
      return fault_sweep::checked_run(inject::run_injected(dir.path(), {{"VX_TEST_FAIL_WRITE", std::to_string(k)}}),
                                      c.untouched, with_write_refused(c, k));
    };
    const std::size_t requests = inject::lines_of(c.untouched.out).size() + (c.untouched.err.empty() ? 0 : 1);
    EXPECT_EQ(fault_sweep::refuse_each("write request", requests + 1, with_request_refused), requests);
  }
}

// Standard error taking at most n bytes per request (no cut for n = 0) and
// none from byte k of the report on, for every k: the report's first k-1
// bytes arrive, in as many requests as it takes (the whole report from
// k = its size + 1), and the run still ends with status 1.
TEST(program_write, a_report_cut_short_keeps_what_standard_error_took) {
  test_support::temp_dir dir;  // no descriptor
  const std::string& report = no_descriptor_report;
  for (const std::size_t per_request : {std::size_t{0}, std::size_t{1}, std::size_t{7}, report.size() - 1}) {
    SCOPED_TRACE(testing::Message() << "at most " << per_request << " bytes a request");
    const auto stopping_at_byte = [&](std::size_t k) {
      const auto r = inject::run_injected(dir.path(), {{"VX_TEST_WRITE_TAKES", std::to_string(per_request)},
                                                       {"VX_TEST_WRITE_STOPS_AT", std::to_string(k)}});
      return fault_sweep::checked_run(r, checker_output::failed_run(start_banner, report),
                                      checker_output::failed_run(start_banner, report.substr(0, k - 1)));
    };
    EXPECT_EQ(fault_sweep::refuse_each("report byte", report.size() + 1, stopping_at_byte), report.size());
  }
}

}  // namespace
