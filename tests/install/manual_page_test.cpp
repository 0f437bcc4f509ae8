// The manual page agrees with the program: every line that it says the
// program writes is one that a run writes (or, for reports no test can
// provoke, one made of the program's own texts), every line a run writes is
// in the page, and its examples are what the program does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/install/manual_page.h"
#include "tests/install/program_literals.h"
#include "tests/install/program_runs.h"
#include "tests/support/checker_output.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using install_test::claimed_line;

// The check for mandoc runs on each call, ahead of the static, so a missing tool throws in each
// test that asks for the page, and googletest reports that as the test's failure with the install
// hint. The page itself is built once, on the first call that gets past the check, and shared by
// reference afterwards.
const install_test::manual_page& page() {
  if (!fs::exists(VX_MANDOC_PATH)) throw std::runtime_error("mandoc not found (bash tests/ci/setup.sh installs it)");
  static const install_test::manual_page the_page(VX_SOURCE_DIR "/doc/vx_h308d2e5.1", VX_MANDOC_PATH);
  return the_page;
}

// Reports that need a machine fault, a device that fails, a stream that
// refuses a push-back, an exhausted system heap or a size past the largest:
// no run here can make them, so their kind and message must be
// texts of the program's sources instead.
struct report_text {
  std::string_view kind;
  std::string_view message;
  // Claims match whole lines, so the spacing counts: the kind STORAGE_ERROR with the message "heap
  // exhausted" gives "raised STORAGE_ERROR : heap exhausted".
  std::string line() const { return "raised " + std::string(kind) + " : " + std::string(message); }
};

// Each entry is used twice: report_lines adds it to the lines that DIAGNOSTICS must claim, and a
// test below looks up its kind and message among the literals of the sources. An entry added here
// without a matching claim in the page therefore fails, as does a claim whose only entry is
// removed.
constexpr report_text reports_without_a_run[] = {
    {"ADA.IO_EXCEPTIONS.DEVICE_ERROR", "a-tigeau:103"},
    {"ADA.IO_EXCEPTIONS.DEVICE_ERROR", "s-fileio:271"},
    {"ADA.IO_EXCEPTIONS.DEVICE_ERROR", "a-textio:1664"},
    {"ADA.IO_EXCEPTIONS.DEVICE_ERROR", "a-tigeau:474"},
    {"STORAGE_ERROR", "heap exhausted"},
    {"STORAGE_ERROR", "object too large"},
    {"STORAGE_ERROR", "stack overflow (or erroneous memory access)"},
    {"PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"},
    {"CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {"CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
    {"CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {"CONSTRAINT_ERROR", "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {"PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
    {"PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP"},
    {"STORAGE_ERROR", "EXCEPTION_STACK_OVERFLOW"},
    {"PROGRAM_ERROR", "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {"PROGRAM_ERROR", "EXCEPTION_INVALID_DISPOSITION"},
    {"PROGRAM_ERROR", "unhandled signal"},
};

// Lines that several runs write stay in the list more than once; the comparison only asks whether
// a match exists, so repeats do no harm.
std::vector<std::string> standard_output_lines() {
  std::vector<std::string> lines;
  for (const auto& run : install_test::lines_of_every_run()) lines.insert(lines.end(), run.out.begin(), run.out.end());
  return lines;
}

std::vector<std::string> report_lines() {
  std::vector<std::string> lines;
  for (const auto& run : install_test::lines_of_every_run()) {
    // A run that ended without a report has an empty optional and adds nothing.
    if (run.report) lines.push_back(*run.report);
  }
  for (const report_text& report : reports_without_a_run) lines.push_back(report.line());
  return lines;
}

// Looks up one line among all claims; written() below goes the other way, one claim among all
// lines. Either gives false for an empty list.
bool claims(const std::vector<claimed_line>& claimed, const std::string& line) {
  for (const claimed_line& claim : claimed) {
    if (claim.matches(line)) return true;
  }
  return false;
}

bool written(const claimed_line& claim, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (claim.matches(line)) return true;
  }
  return false;
}

// Two passes are needed because a claim with a varying part may match many lines, so counts cannot
// be compared: the first pass finds claims that no line bears out, the second finds lines that no
// claim covers.
void expect_same_lines(std::string_view section, const std::vector<std::string>& lines) {
  const std::vector<claimed_line> claimed = page().claimed_lines(section);
  // Without claims the first pass would succeed without checking anything. The assertion leaves
  // only this helper, not the calling test, so a caller should do nothing afterwards that relies
  // on it.
  ASSERT_FALSE(claimed.empty()) << section << " claims no line";
  for (const claimed_line& claim : claimed) {
    EXPECT_TRUE(written(claim, lines)) << section << " claims \"" << claim.shown << "\", which the program never writes";
  }
  for (const std::string& line : lines) {
    EXPECT_TRUE(claims(claimed, line)) << "the program writes \"" << line << "\", which " << section << " leaves out";
  }
}

TEST(manual_page, each_run_writes_the_line_it_stands_for) {
  const auto& runs = install_test::program_runs();
  const auto& written = install_test::lines_of_every_run();
  // The two lists are paired by index: entry i of lines_of_every_run must be the outcome of entry
  // i of program_runs.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].what);
    EXPECT_EQ(written[i].trouble, "");
    EXPECT_EQ(written[i].status, runs[i].expected_status);
    const bool on_output = std::find(written[i].out.begin(), written[i].out.end(), runs[i].expected_line) != written[i].out.end();
    // The expected line may be on standard output or be the report. An empty report compares
    // unequal to any line, so it needs no check of its own.
    EXPECT_TRUE(on_output || written[i].report == runs[i].expected_line) << "no line \"" << runs[i].expected_line << "\"";
  }
}

TEST(manual_page, output_holds_exactly_the_lines_of_standard_output) { expect_same_lines("OUTPUT", standard_output_lines()); }

TEST(manual_page, diagnostics_holds_exactly_the_failure_reports) { expect_same_lines("DIAGNOSTICS", report_lines()); }

TEST(manual_page, reports_without_a_run_are_made_of_the_programs_texts) {
  const std::set<std::string> texts = install_test::program_literals(VX_SOURCE_DIR);
  // Kind and message are looked up separately, so this shows that both texts exist in the sources,
  // not that they are raised together.
  for (const report_text& report : reports_without_a_run) {
    EXPECT_TRUE(texts.contains(std::string(report.kind))) << "no failure kind \"" << report.kind << "\" in the sources";
    EXPECT_TRUE(texts.contains(std::string(report.message))) << "no message \"" << report.message << "\" in the sources";
  }
}

TEST(manual_page, example_is_the_sample_descriptor_and_what_the_program_writes_for_it) {
  const std::vector<std::string> blocks = page().example_blocks();
  // Must stop the test on a mismatch, since the blocks are indexed below.
  ASSERT_EQ(blocks.size(), 3U) << "EXAMPLES holds a descriptor, the program's output and a script";
  EXPECT_EQ(blocks[0], install_test::sample_descriptor());
  const test_support::temp_dir dir;
  dir.write("VX_H308D2E1.txt", install_test::sample_descriptor());
  const auto result = test_support::run_program(test_support::checker_path(), {.cwd = dir.path()});
  EXPECT_EQ(blocks[1], result.out);
  EXPECT_EQ(result.exit_status, 0);
}

struct script_case {
  std::string_view what;
  // With nullopt no file is written at all, which differs from writing an empty one.
  std::optional<std::string> descriptor;
  std::string out;
  std::string err;
  int status;
};

TEST(manual_page, example_script_tells_a_passed_check_from_the_rest) {
  const std::vector<std::string> blocks = page().example_blocks();
  ASSERT_EQ(blocks.size(), 3U);
  const script_case cases[] = {
      {"the sample", install_test::sample_descriptor(), "releve_2026_03.dat\n", "", 0},
      {"an empty name", install_test::sample_with_line(6, ""), "\n", "", 0},
      {"a rejected descriptor", install_test::sample_with_line(2, "\\\\FORMAT2"), "",
       "ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU\n", 1},
      {"no descriptor", std::nullopt, "", checker_output::report(checker_output::name_error, "s-fileio:889"), 1},
  };
  for (const script_case& one : cases) {
    SCOPED_TRACE(one.what);
    const test_support::temp_dir dir;
    fs::create_directory(dir.path() / "bin");
    // The link's directory comes first in PATH below, so a bare vx_h308d2e5 in the script runs the
    // checker under test even where another one is installed.
    fs::create_symlink(test_support::checker_path(), dir.path() / "bin" / "vx_h308d2e5");
    const fs::path script = dir.write("script.sh", blocks[2]);
    if (one.descriptor) dir.write("VX_H308D2E1.txt", *one.descriptor);
    const std::string path = (dir.path() / "bin").string() + ":/usr/bin:/bin";
    const auto result = test_support::run_program("/bin/sh", {.cwd = dir.path(), .env = {{"PATH", path}}, .args = {script.string()}});
    EXPECT_EQ(result.out, one.out);
    EXPECT_EQ(result.err, one.err);
    EXPECT_EQ(result.exit_status, one.status);
  }
}

// The reports of the guide's table ("| Report | Cause |"), each row's
// first cell: `KIND : MESSAGE` spans, and `MESSAGE` spans (an "or") that
// stand for the same kind with another message.
std::set<std::string> guide_reports() {
  std::istringstream guide(test_support::read_file(VX_SOURCE_DIR "/doc/GUIDE.md"));
  std::set<std::string> reports;
  bool in_table = false;
  for (std::string line; std::getline(guide, line);) {
    if (line.starts_with("| Report | Cause |")) in_table = true;
    // The header line sets in_table and is then skipped here along with the dashes under it; the
    // first later line that is not a row ends the search. A guide without the table gives an empty
    // set, which the caller rejects.
    if (!in_table || line.starts_with("| Report") || line.starts_with("|---")) continue;
    if (!line.starts_with("| ")) break;
    // For "| `A : B` | cause |" the separator is found at 9, so 7 characters from position 2 are
    // kept: "`A : B`".
    const std::string cell = line.substr(2, line.find(" | ") - 2);
    // Declared per row, so a kind never carries over into the next one.
    std::string kind;
    for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
      const std::size_t close = cell.find('`', open + 1);
      const std::string span = cell.substr(open + 1, close - open - 1);
      const std::size_t colon = span.find(" : ");
      if (colon != std::string::npos) kind = span.substr(0, colon);
      // A cell "`K : a` or `b`" gives "K : a" and then, with the kind remembered, "K : b".
      reports.insert(colon != std::string::npos ? span : kind + " : " + span);
      open = close + 1;
    }
  }
  return reports;
}

// A machine fault's report: the guide's table names a few and ends their
// row with "...", the page names them all.
bool is_machine_fault(const std::string& report) {
  // "heap exhausted" and "object too large" match none of these tests, so the guide must list them
  // itself.
  return report.find(" : EXCEPTION_") != std::string::npos || report.ends_with(" : unhandled signal") ||
         report.ends_with(" : stack overflow (or erroneous memory access)");
}

// The comparison is deliberately uneven: the page must hold every report of the guide, while the
// guide may lack those that is_machine_fault accepts.
TEST(manual_page, diagnostics_and_the_guide_list_the_same_reports) {
  const std::set<std::string> guide = guide_reports();
  ASSERT_FALSE(guide.empty()) << "no table of reports in doc/GUIDE.md";
  std::set<std::string> page_reports;
  for (const claimed_line& claim : page().claimed_lines("DIAGNOSTICS")) {
    ASSERT_TRUE(claim.shown.starts_with("raised ")) << claim.shown;
    // Drops the 7 characters of "raised ", checked just above, which leaves the "KIND : MESSAGE"
    // form that guide_reports returns.
    page_reports.insert(claim.shown.substr(std::string_view("raised ").size()));
  }
  for (const std::string& report : guide) {
    EXPECT_TRUE(page_reports.contains(report)) << "the guide lists \"" << report << "\", DIAGNOSTICS does not";
  }
  for (const std::string& report : page_reports) {
    EXPECT_TRUE(guide.contains(report) || is_machine_fault(report))
        << "DIAGNOSTICS lists \"" << report << "\", the guide's table does not";
  }
}

TEST(manual_page, has_the_sections_a_reader_looks_for) {
  for (const std::string_view name : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "DIAGNOSTICS", "SEE ALSO", "COPYRIGHT"}) {
    EXPECT_TRUE(page().has_section(name)) << "no section " << name;
  }
}

TEST(manual_page, title_carries_the_project_version) {
  const std::vector<std::string> title = page().title_arguments();
  // Guards the indexing up to title[3]; the third argument, title[2], is left unchecked.
  ASSERT_GE(title.size(), 4U);
  EXPECT_EQ(title[0], "VX_H308D2E5");
  EXPECT_EQ(title[1], "1");
  EXPECT_EQ(title[3], "vx_h308d2e5 " VX_PROJECT_VERSION);
}

}  // namespace
