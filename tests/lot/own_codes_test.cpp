// What the companion finds itself, before or around the checker: each gets
// its record, and the batch goes on past it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::passing_descriptor;
using lot_test::tsv;

TEST(LotOwnCodes, NamesThatAreNoDirectory) {
  batch_dir batch;
  batch.data_set("good", passing_descriptor);
  batch.data_set("nested/deeper", passing_descriptor);
  batch.write_file("plain_file", "");
  const std::string too_long(5000, 'x');
  const auto result = batch.run({{"missing", "plain_file", "good", "good/VX_H308D2E1.txt", "", too_long, "nested/deeper"}});
  EXPECT_EQ(result.out, tsv("missing", "failure", "NOT_A_DIRECTORY", "aucun fichier ou repertoire de ce nom") +
                            tsv("plain_file", "failure", "NOT_A_DIRECTORY", "n'est pas un repertoire") +
                            tsv("good", "pass", "OK", "releve_2026_03.dat") +
                            tsv("good/VX_H308D2E1.txt", "failure", "NOT_A_DIRECTORY", "n'est pas un repertoire") +
                            tsv("", "failure", "NOT_A_DIRECTORY", "nom vide") +
                            tsv(too_long, "failure", "CANNOT_ENTER", "nom trop long") +
                            tsv("nested/deeper", "pass", "OK", "releve_2026_03.dat"));
  EXPECT_EQ(result.exit_status, 2);
}

TEST(LotOwnCodes, DirectoryThatCannotBeEntered) {
  if (lot_test::on_windows() || geteuid() == 0) GTEST_SKIP() << "needs a POSIX user that permissions stop";
  batch_dir batch;
  batch.data_set("locked", passing_descriptor);
  std::filesystem::permissions(batch.path() / "locked", std::filesystem::perms::owner_read);
  const auto result = batch.run({{"locked"}});
  std::filesystem::permissions(batch.path() / "locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(result.out, tsv("locked", "failure", "CANNOT_ENTER", "permission refusee"));
  EXPECT_EQ(result.exit_status, 2);
}

// A checker that cannot start is found before the first check: one message
// naming it, no record, status 2, whatever the length of the list.
TEST(LotOwnCodes, CheckerMissingOrNotExecutable) {
  batch_dir batch;
  batch.data_set("a", passing_descriptor);
  batch.data_set("b", passing_descriptor);
  const std::string missing = (batch.path() / "no_such_checker").string();
  const std::string message = "vx_h308d2e5-lot : le verificateur ne peut pas etre lance : ";
  const auto gone = batch.run({{"--checker", missing, "a", "b"}});
  EXPECT_EQ(gone.exit_status, 2);
  EXPECT_EQ(gone.out, "");
  if (lot_test::on_windows()) {
    // The message holds the name as Windows makes it absolute.
    EXPECT_EQ(gone.err.rfind(message, 0), 0U) << gone.err;
    return;
  }
  EXPECT_EQ(gone.err, message + missing + " : aucun fichier ou repertoire de ce nom\n");
  // Not even root may run a file without any execute permission.
  const auto plain = batch.write_file("not_executable", "#!/bin/sh\nexit 0\n");
  const auto refused = batch.run({{"--checker", plain.string(), "a"}});
  EXPECT_EQ(refused.err, message + plain.string() + " : permission refusee\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.exit_status, 2);
}

struct stand_in_row {
  const char* body;
  const char* code;
  const char* detail;
};

TEST(LotOwnCodes, CheckerEndedBySignalOrInNoKnownForm) {
  if (lot_test::on_windows()) GTEST_SKIP() << "stand-in checkers are shell scripts";
  const stand_in_row rows[] = {
      {"kill -KILL $$", "CHECKER_SIGNAL", "signal 9"},
      {"kill -SEGV $$", "CHECKER_SIGNAL", "signal 11"},
      {"echo bonjour", "UNKNOWN_OUTPUT", "statut 0"},
      {"echo 'erreur de lancement' >&2; exit 3", "UNKNOWN_OUTPUT", "statut 3 : erreur de lancement"},
      {"printf '\\nraised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889\\n' >&2; exit 0", "UNKNOWN_OUTPUT",
       "statut 0 : raised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889"},
      {"printf '\\nraised SOMETHING_ELSE : x\\n' >&2; exit 1", "UNKNOWN_OUTPUT", "statut 1 : raised SOMETHING_ELSE : x"},
      {"echo surplus; printf '\\nraised PROGRAM_ERROR\\n' >&2; exit 1", "UNKNOWN_OUTPUT", "statut 1 : raised PROGRAM_ERROR"},
      {"head -c 5000 /dev/zero; exit 0", "UNKNOWN_OUTPUT", "statut 0"},
  };
  for (const stand_in_row& row : rows) {
    batch_dir batch;
    batch.data_set("d", passing_descriptor);
    const auto checker = batch.script("checker", row.body);
    const auto result = batch.run({{"--checker", checker.string(), "d", "d"}});
    const std::string record = tsv("d", "failure", row.code, row.detail);
    EXPECT_EQ(result.out, record + record) << row.body;
    EXPECT_EQ(result.exit_status, 2) << row.body;
  }
}

// The checker's name: the option, else the variable, else the one beside.
TEST(LotOwnCodes, CheckerChosenByOptionThenVariable) {
  if (lot_test::on_windows()) GTEST_SKIP() << "stand-in checkers are shell scripts";
  batch_dir batch;
  batch.data_set("d", passing_descriptor);
  const auto by_variable = batch.script("by_variable", "exit 7");
  const auto by_option = batch.script("by_option", "exit 8");
  const std::pair<std::string, std::optional<std::string>> variable{"VX_H308D2E5_CHECKER", by_variable.string()};
  EXPECT_EQ(batch.run({{"d"}, {}, {variable}}).out, tsv("d", "failure", "UNKNOWN_OUTPUT", "statut 7"));
  EXPECT_EQ(batch.run({{"--checker", by_option.string(), "d"}, {}, {variable}}).out,
            tsv("d", "failure", "UNKNOWN_OUTPUT", "statut 8"));
  // A relative name is taken from the directory the companion starts in.
  EXPECT_EQ(batch.run({{"--checker=./by_option", "d"}}).out, tsv("d", "failure", "UNKNOWN_OUTPUT", "statut 8"));
  EXPECT_EQ(batch.run({{"d"}, {}, {{"VX_H308D2E5_CHECKER", ""}}}).out, tsv("d", "pass", "OK", "releve_2026_03.dat"));
}

// A directory removed while the batch runs, before its turn.
TEST(LotOwnCodes, DirectoryThatVanishesMidBatch) {
  if (lot_test::on_windows()) GTEST_SKIP() << "stand-in checkers are shell scripts";
  batch_dir batch;
  batch.data_set("first", passing_descriptor);
  batch.data_set("second", passing_descriptor);
  const auto checker =
      batch.script("checker", "rm -rf ../second\nexec " + test_support::checker_path().string());
  const auto result = batch.run({{"-j", "1", "--checker", checker.string(), "first", "second"}});
  EXPECT_EQ(result.out, tsv("first", "pass", "OK", "releve_2026_03.dat") +
                            tsv("second", "failure", "NOT_A_DIRECTORY", "aucun fichier ou repertoire de ce nom"));
}

}  // namespace
