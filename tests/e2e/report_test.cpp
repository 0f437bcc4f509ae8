// The failure report of an unhandled failure: its exact bytes on standard
// error, its place after standard output, and exit status 1; a handled
// failure writes nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/heap_replaced.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::as_written;
using test_support::run_options;
using test_support::run_program;
using test_support::run_result;

constexpr const char* before = "before the failure\n";

run_result run_child(const std::vector<std::string>& args, run_options options = {}) {
  options.args = args;
  return run_program(test_support::program_path("VX_FAULT_CHILD", VX_FAULT_CHILD_PATH), options);
}

void expect_failed_run(const run_result& r, const std::string& out, const std::string& err) {
  EXPECT_EQ(r.out, as_written(out));
  EXPECT_EQ(r.err, as_written(err));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.signal, 0);
}

// Before the lifecycle has installed the report as the unhandled action, a
// failure that meets no region ends the process at once: status 1, no bytes.
TEST(failure_report, is_not_made_for_a_raise_before_the_lifecycle_starts) {
  expect_failed_run(run_child({"raise-before-the-lifecycle"}), "", "");
}

struct report_case {
  std::string kind;
  std::string message;
  std::string report;  // the exact bytes on standard error
};

TEST(failure_report, is_the_printed_name_and_the_message_between_two_line_marks) {
  const std::string m200 = std::string(199, 'm') + "!";
  // Wine hands a Windows program its arguments through the ANSI code page,
  // which does not keep bytes 0x80 to 0xFF; the descriptor cases show them
  // written unchanged.
  const std::string high = test_support::target() == test_support::target_system::windows ? "" : "\x80\xff";
  const report_case cases[] = {
      {"ADA.IO_EXCEPTIONS.NAME_ERROR", "s-fileio:889", "\nraised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889\n"},
      {"CONSTRAINT_ERROR", "", "\nraised CONSTRAINT_ERROR\n"},
      {"VX_H308D2E5.PROBLEME", "", "\nraised VX_H308D2E5.PROBLEME\n"},
      {"PROGRAM_ERROR", m200, "\nraised PROGRAM_ERROR : " + m200 + "\n"},
      {"PROGRAM_ERROR", m200 + "x", "\nraised PROGRAM_ERROR : " + m200 + "\n"},
      {"PROGRAM_ERROR", m200 + std::string(800, 'x'), "\nraised PROGRAM_ERROR : " + m200 + "\n"},
      // A carriage return is skipped, wherever it stands; a message of one
      // still counts as a message.
      {"ADA.IO_EXCEPTIONS.USE_ERROR", "\rs-file\rio:891\r",
       "\nraised ADA.IO_EXCEPTIONS.USE_ERROR : s-fileio:891\n"},
      {"STORAGE_ERROR", "\r", "\nraised STORAGE_ERROR : \n"},
      {"STORAGE_ERROR", std::string(199, 'c') + "\r", "\nraised STORAGE_ERROR : " + std::string(199, 'c') + "\n"},
      // Every other byte goes out as it is.
      {"ADA.IO_EXCEPTIONS.DATA_ERROR", "two\nlines\t\x01\x7f" + high,
       "\nraised ADA.IO_EXCEPTIONS.DATA_ERROR : two\nlines\t\x01\x7f" + high + "\n"},
  };
  for (const report_case& c : cases) {
    SCOPED_TRACE(c.kind + " with a message of " + std::to_string(c.message.size()));
    expect_failed_run(run_child({"raise", c.kind, c.message}), before, c.report);
  }
}

TEST(failure_report, names_each_kind_by_its_printed_name) {
  const char* const names[] = {
      "CONSTRAINT_ERROR",
      "NUMERIC_ERROR",
      "PROGRAM_ERROR",
      "STORAGE_ERROR",
      "TASKING_ERROR",
      "_ABORT_SIGNAL",
      "ADA.IO_EXCEPTIONS.STATUS_ERROR",
      "ADA.IO_EXCEPTIONS.MODE_ERROR",
      "ADA.IO_EXCEPTIONS.NAME_ERROR",
      "ADA.IO_EXCEPTIONS.USE_ERROR",
      "ADA.IO_EXCEPTIONS.DEVICE_ERROR",
      "ADA.IO_EXCEPTIONS.END_ERROR",
      "ADA.IO_EXCEPTIONS.DATA_ERROR",
      "ADA.IO_EXCEPTIONS.LAYOUT_ERROR",
      "VX_H308D2E5.PROBLEME",
  };
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    expect_failed_run(run_child({"raise", name, "m:1"}), before, "\nraised " + name + " : m:1\n");
  }
}

// The same report, whichever way the run came to its unhandled failure.
TEST(failure_report, is_the_failure_s_own_whichever_way_it_left_the_run) {
  struct mode_case {
    const char* mode;
    std::string report;
  };
  const mode_case cases[] = {
      // Another failure is raised and handled between the save and the new raise.
      {"reraise-saved", "\nraised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889\n"},
      // A close that fails in the clean-up of a normal end is reported.
      {"close-fails-at-end", "\nraised ADA.IO_EXCEPTIONS.DEVICE_ERROR : s-fileio:271\n"},
      // One that fails in the clean-up after a failure leaves the report to that failure.
      {"close-fails-after-failure", "\nraised CONSTRAINT_ERROR : fault_child:1 explicit raise\n"},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.mode);
    expect_failed_run(run_child({c.mode}), before, c.report);
  }
}

TEST(failure_report, heap_exhaustion_is_raised_and_reported) {
#ifdef VX_HEAP_REPLACED
  GTEST_SKIP() << "a sanitizer's heap does not fail under an address-space cap";
#endif
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "Wine keeps no limit on a process's memory, so no heap can be made to run out";
  }
  // One request above what is left, then a heap with not one byte left, so
  // that even the report's own copy of the occurrence cannot be allocated.
  for (const char* mode : {"heap-exhausted", "heap-exhausted-fully"}) {
    SCOPED_TRACE(mode);
    expect_failed_run(run_child({mode}), before, "\nraised STORAGE_ERROR : heap exhausted\n");
  }
}

// The checker in a fresh directory holding the given descriptor, or none.
class checker_report : public testing::Test {
 protected:
  run_result run_checker(run_options options = {}) {
    options.cwd = dir.path();
    return run_program(test_support::checker_path(), options);
  }
  test_support::temp_dir dir;
};

TEST_F(checker_report, a_failed_check_is_handled_and_writes_nothing_to_standard_error) {
  dir.write("VX_H308D2E1.txt", "\\\\MOLVAN-PESQUET\n\\\\FORMAT\n2\n");
  const run_result r = run_checker();
  EXPECT_EQ(r.out, as_written("Debut d'execution du programme Ada VX_H308D2E5\n"
                              "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU\n"
                              "ERREUR : FORMAT NON CONFORME\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.signal, 0);
}

// Everything written to standard output comes before the report, on pipes
// of their own and in one file shared by both streams: the checker's banner
// before its missing descriptor, a line before a raised failure.
TEST_F(checker_report, follows_the_lines_of_standard_output_on_pipes_and_in_a_shared_file) {
  struct ordered_case {
    const char* name;
    std::filesystem::path program;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const ordered_case cases[] = {
      {"missing descriptor", test_support::checker_path(), {}, "Debut d'execution du programme Ada VX_H308D2E5\n",
       "\nraised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889\n"},
      {"raised failure", test_support::program_path("VX_FAULT_CHILD", VX_FAULT_CHILD_PATH),
       {"raise", "ADA.IO_EXCEPTIONS.END_ERROR", "a-textio:617"}, before,
       "\nraised ADA.IO_EXCEPTIONS.END_ERROR : a-textio:617\n"},
  };
  for (const ordered_case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_failed_run(run_program(c.program, {.cwd = dir.path(), .args = c.args}), c.out, c.err);
    const auto shared = dir.path() / "out_and_err";
    const run_result r = run_program(c.program, {.cwd = dir.path(), .shared_output = shared, .args = c.args});
    EXPECT_EQ(test_support::read_file(shared), as_written(c.out + c.err));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

}  // namespace
