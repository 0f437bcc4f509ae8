// A checker that goes away or changes between two checks of one batch: the
// check that ran when it went, and every later one, tell what became of its
// file; the batch goes on and leaves no process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::tsv;

struct gone_row {
  const char* what;
  const char* body;          // the stand-in checker's first run
  const char* first_code;    // the record of the check that ran
  const char* first_detail;  // after the checker's name and " : " where it names it, after the status for UNKNOWN_OUTPUT
  const char* later_code;    // the record of each check after it
  const char* later_detail;
};

const gone_row rows[] = {
    // Status 127 and nothing written: what a failed start shows, so the
    // file is looked at again.
    {"removed", "rm -f -- \"$0\"; exit 127", "CHECKER_MISSING", "aucun fichier ou repertoire de ce nom",
     "CHECKER_MISSING", "aucun fichier ou repertoire de ce nom"},
    {"no longer executable", "chmod a-x -- \"$0\"; exit 127", "CHECKER_NOT_EXECUTABLE", "permission refusee",
     "CHECKER_NOT_EXECUTABLE", "permission refusee"},
    {"a directory in its place", "rm -f -- \"$0\"; mkdir -- \"$0\"; exit 127", "CHECKER_NOT_EXECUTABLE",
     "permission refusee", "CHECKER_NOT_EXECUTABLE", "permission refusee"},
    // Still there: status 127 is then the checker's own.
    {"still there", "exit 127", "UNKNOWN_OUTPUT", nullptr, "UNKNOWN_OUTPUT", nullptr},
    // Status 127 after some output: the checker ran, its file is not looked at.
    {"gone after writing", "rm -f -- \"$0\"; echo x; exit 127", "UNKNOWN_OUTPUT", nullptr, "CHECKER_MISSING",
     "aucun fichier ou repertoire de ce nom"},
    {"gone after writing an error", "rm -f -- \"$0\"; echo x >&2; exit 127", "UNKNOWN_OUTPUT", "x",
     "CHECKER_MISSING", "aucun fichier ou repertoire de ce nom"},
    // Replaced by files that the system cannot start, though executable.
    {"a script whose interpreter is gone",
     "printf '#!/nonexistent/sh\\n' > \"$0.new\"; chmod 755 \"$0.new\"; mv -f -- \"$0.new\" \"$0\"; exit 3",
     "UNKNOWN_OUTPUT", nullptr, "CHECKER_NOT_EXECUTABLE", "interpreteur introuvable"},
    {"bytes of no known format",
     "printf '\\001\\002\\003\\004 not a program\\n' > \"$0.new\"; chmod 755 \"$0.new\"; mv -f -- \"$0.new\" \"$0\"; exit 3",
     "UNKNOWN_OUTPUT", nullptr, "CHECKER_NOT_EXECUTABLE", "format d'executable inconnu"},
};

std::string expected_record(const std::string& dir, const std::string& checker, const char* code, const char* detail,
                            const char* status) {
  const std::string status_text = std::string("statut ") + status;
  if (std::string_view(code) == "UNKNOWN_OUTPUT") {
    return tsv(dir, "failure", code, detail == nullptr ? status_text : status_text + " : " + detail);
  }
  return tsv(dir, "failure", code, checker + " : " + detail);
}

TEST(LotCheckerGone, EveryCheckAfterItTellsWhatBecameOfIt) {
  if (lot_test::on_windows()) GTEST_SKIP() << "stand-in checkers are shell scripts";
  // valgrind follows the check's start into its child and cannot go on from
  // the failed execve that each row makes on purpose.
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "not through VX_PROGRAM_WRAPPER";
  for (const gone_row& row : rows) {
    SCOPED_TRACE(row.what);
    batch_dir batch;
    for (const char* name : {"a", "b", "c"}) batch.data_set(name, lot_test::passing_descriptor);
    const std::string checker = batch.script("checker", row.body).string();
    const auto result = batch.run({{"-q", "-j", "1", "--checker", checker, "a", "b", "c"}});
    const bool first_exits_127 = std::string(row.body).ends_with("exit 127");
    const char* first_status = first_exits_127 ? "127" : "3";
    std::string expected = expected_record("a", checker, row.first_code, row.first_detail, first_status);
    for (const char* later : {"b", "c"}) {
      expected += expected_record(later, checker, row.later_code, row.later_detail, first_status);
    }
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

}  // namespace
