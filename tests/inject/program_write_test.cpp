// The k-th write request of a whole checker run refused, for k = 1, 2, ...
// until the run is untouched: a refused line ends the run with its report and
// status 1, with no write after it but the report; the report is one request,
// and a refused report is missing whole. A standard error that takes only part
// of each request gets the rest offered again; one that stops taking at byte k
// of the report keeps bytes 1 .. k-1, and the status stays 1.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/inject/injected_run.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string banner = "Debut d'execution du programme Ada VX_H308D2E5\n";
const std::string refused_line_report = "\nraised ADA.IO_EXCEPTIONS.DEVICE_ERROR : s-fileio:1037\n";

struct write_case {
  const char* name;
  std::optional<std::string> descriptor;  // none: no descriptor file
  std::string out;                        // the untouched run's
  std::string err;
  int status;
};

std::vector<write_case> write_cases() {
  return {
      {"passing run", "\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n\\\\FICHIERS\nx\nreleve.dat\n\\\\FINEND\n",
       banner + "Nom du fichier = releve.dat\nFin   d'execution du programme Ada VX_H308D2E5\n", "", 0},
      {"run failing check 1", "\\\\MOLVAN\n",
       banner + "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU\nERREUR : FORMAT NON CONFORME\n", "", 0},
      {"run ending with a report", std::nullopt, banner, "\nraised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889\n",
       1},
  };
}

// What a run gives when its k-th write request is refused. The requests are
// the lines of standard output, one each, then the report, whole.
struct expected_run {
  std::string out;
  std::string err;
  int status;
};

expected_run with_write_refused(const write_case& c, std::size_t k) {
  const std::vector<std::string> lines = inject::lines_of(c.out);
  if (k <= lines.size()) {
    std::string before;
    for (std::size_t i = 0; i + 1 < k; ++i) before += lines[i];
    return {before, refused_line_report, 1};
  }
  const bool report_refused = k == lines.size() + 1;
  return {c.out, report_refused ? "" : c.err, c.status};
}

TEST(program_write, each_write_request_of_a_run_refused_in_turn) {
  for (const write_case& c : write_cases()) {
    test_support::temp_dir dir;
    if (c.descriptor) dir.write("VX_H308D2E1.txt", *c.descriptor);
    const test_support::run_result untouched = inject::run_injected(dir.path());
    ASSERT_EQ(untouched.out, c.out) << c.name;
    ASSERT_EQ(untouched.err, c.err) << c.name;
    ASSERT_EQ(untouched.exit_status, c.status) << c.name;
    const std::size_t requests = inject::lines_of(c.out).size() + (c.err.empty() ? 0 : 1);
    for (std::size_t k = 1; k <= requests + 1; ++k) {
      SCOPED_TRACE(testing::Message() << c.name << ", write request " << k << " refused");
      const auto r = inject::run_injected(dir.path(), {{"VX_TEST_FAIL_WRITE", std::to_string(k)}});
      const expected_run e = with_write_refused(c, k);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.out, e.out);
      EXPECT_EQ(r.err, e.err);
      EXPECT_EQ(r.exit_status, e.status);
    }
  }
}

// Standard error taking at most n bytes per request (no cut for n = 0) and
// none from byte k of the report on, for every k: the report's first k-1
// bytes arrive, in as many requests as it takes (the whole report from
// k = its size + 1), and the run still ends with status 1.
TEST(program_write, a_report_cut_short_keeps_what_standard_error_took) {
  test_support::temp_dir dir;  // no descriptor
  const std::string report = "\nraised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889\n";
  for (const std::size_t per_request : {std::size_t{0}, std::size_t{1}, std::size_t{7}, report.size() - 1}) {
    for (std::size_t k = 1; k <= report.size() + 1; ++k) {
      SCOPED_TRACE(testing::Message() << "at most " << per_request << " bytes a request, stops at byte " << k);
      const auto r = inject::run_injected(
          dir.path(), {{"VX_TEST_WRITE_TAKES", std::to_string(per_request)}, {"VX_TEST_WRITE_STOPS_AT", std::to_string(k)}});
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.out, banner);
      EXPECT_EQ(r.err, report.substr(0, k - 1));
      EXPECT_EQ(r.exit_status, 1);
    }
  }
}

}  // namespace
