// What the companion finds itself, before or around the checker: each gets
// its record, and the batch goes on past it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// Permissions as the effective ids see them. Run as root (as CI does),
// the companion is started through setpriv with other ids.
struct permission_scene {
  batch_dir batch;
  permission_scene() {
    batch.data_set("locked", passing_descriptor);
    batch.data_set("owned", passing_descriptor);
    // The batch's directory is open to all; "locked" to root alone, "owned" to user 1000 alone.
    chmod(batch.path().c_str(), 0755);
    chmod((batch.path() / "locked").c_str(), 0700);
    chown((batch.path() / "owned").c_str(), 1000, 1000);
    chown((batch.path() / "owned/VX_H308D2E1.txt").c_str(), 1000, 1000);
    chmod((batch.path() / "owned").c_str(), 0700);
    // The programs run from copies that every user can reach: the build tree
    // may lie in a directory open to its owner alone (a clone into mktemp -d).
    const std::filesystem::path programs = batch.path() / "programs";
    std::filesystem::create_directory(programs);
    chmod(programs.c_str(), 0755);
    std::filesystem::copy_file(lot_test::lot_path(), programs / lot_test::lot_path().filename());
    std::filesystem::copy_file(test_support::checker_path(), programs / test_support::checker_path().filename());
    lot = programs / lot_test::lot_path().filename();
  }
  std::filesystem::path lot;
  test_support::run_result run_as(std::vector<std::string> ids, const std::string& directory) const {
    test_support::run_options options;
    options.cwd = batch.path();
    options.args = std::move(ids);
    options.args.insert(options.args.end(), {lot.string(), "-q", directory});
    options.env = {{"VX_PROGRAM_WRAPPER", std::nullopt}};  // setpriv runs as it is
    return test_support::run_program("/usr/bin/setpriv", options);
  }
};

bool can_take_other_ids() { return !lot_test::on_windows() && geteuid() == 0; }

TEST(LotOwnCodes, DirectoryThatCannotBeEntered) {
  if (!can_take_other_ids()) GTEST_SKIP() << "needs root on POSIX to take another user's ids (CI runs as root)";
  const permission_scene scene;
  const auto result = scene.run_as({"--reuid=65534", "--regid=65534", "--clear-groups"}, "locked");
  EXPECT_EQ(result.out, tsv("locked", "failure", "CANNOT_ENTER", "permission refusee"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(lot_test::end_processes_left(scene.batch.path()), std::vector<std::string>{});
}

// Real and effective ids that differ: the effective ones decide, for the
// directory and for the checker alike.
TEST(LotOwnCodes, EffectiveIdsDecide) {
  if (!can_take_other_ids()) GTEST_SKIP() << "needs root on POSIX to take another user's ids (CI runs as root)";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's leak check cannot trace a process whose ids differ, and such a process ignores "
                  "its options";
#endif
  const permission_scene scene;
  const auto result =
      scene.run_as({"--ruid=65534", "--euid=1000", "--rgid=65534", "--egid=1000", "--clear-groups"}, "owned");
  EXPECT_EQ(result.out, tsv("owned", "pass", "OK", "releve_2026_03.dat"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(lot_test::end_processes_left(scene.batch.path()), std::vector<std::string>{});
}

// Without a null device for the checks' input, no check can be prepared:
// each is START_FAILED with that step and its reason, not the checker's fault.
TEST(LotOwnCodes, NullDeviceMissing) {
  if (lot_test::on_windows()) GTEST_SKIP() << "needs a POSIX mount namespace";
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs root and mount namespaces (unshare -m) to hide /dev/null";
  }
  batch_dir batch;
  batch.data_set("a", passing_descriptor);
  test_support::run_options options;
  options.cwd = batch.path();
  options.args = {"-m", "sh", "-c", "mount -t tmpfs none /dev && exec \"$LOT\" -q a"};
  // unshare itself runs as it is, not under a wrapper such as valgrind.
  options.env = {{"LOT", lot_test::lot_path().string()}, {"VX_PROGRAM_WRAPPER", std::nullopt}};
  const auto result = test_support::run_program("/usr/bin/unshare", options);
  EXPECT_EQ(result.out, tsv("a", "failure", "START_FAILED", "peripherique nul : aucun fichier ou repertoire de ce nom"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 2);
}

// Without /proc the companion finds its checker from the name it was
// started by, when that holds a directory; a bare name holds none.
TEST(LotOwnCodes, ProcMissing) {
  if (lot_test::on_windows()) GTEST_SKIP() << "needs a POSIX mount namespace";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's run-time reads /proc, which this test hides";
#endif
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs root and mount namespaces (unshare -m) to hide /proc";
  }
  struct proc_row {
    const char* start;  // how the shell starts the companion, once /proc is hidden
    std::string out;
    const char* err;
    int status;
  };
  const proc_row rows[] = {
      {"exec \"$LOT\" -q a", tsv("a", "pass", "OK", "releve_2026_03.dat"), "", 0},
      {"PATH=\"${LOT%/*}\" exec \"${LOT##*/}\" -q a", "",
       "vx_h308d2e5-lot : repertoire du programme inconnu : donnez le chemin du verificateur (--checker)\n", 2},
      // A relative name, from a current directory removed: no directory to join it to.
      {"exec bash -c 'mkdir gone && cd gone && rmdir ../gone && exec -a bin/vx_h308d2e5-lot \"$LOT\" -q a'", "",
       "vx_h308d2e5-lot : repertoire du programme inconnu : donnez le chemin du verificateur (--checker)\n", 2},
  };
  for (const proc_row& row : rows) {
    SCOPED_TRACE(row.start);
    batch_dir batch;
    batch.data_set("a", passing_descriptor);
    test_support::run_options options;
    options.cwd = batch.path();
    options.args = {"-m", "sh", "-c", std::string("mount -t tmpfs none /proc && ") + row.start};
    options.env = {{"LOT", lot_test::lot_path().string()}, {"VX_PROGRAM_WRAPPER", std::nullopt}};
    const auto result = test_support::run_program("/usr/bin/unshare", options);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.exit_status, row.status);
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

// A companion whose own directory leaves no room for the checker's name
// beside it in the longest path the system takes: told so, nothing checked.
TEST(LotOwnCodes, NoRoomForTheCheckerBesideIt) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a POSIX path's limit";
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "a copy of the companion, run as it is";
  batch_dir batch;
  batch.data_set("a", passing_descriptor);
  // 4088 bytes: the copy's name "l" fits within 4095, "vx_h308d2e5" would not.
  std::string deep = batch.path().string();
  while (deep.size() < 4088) deep += "/" + std::string(std::min<std::size_t>(200, 4088 - deep.size() - 1), 'd');
  ASSERT_EQ(deep.size(), 4088U);
  std::filesystem::create_directories(deep);
  const std::filesystem::path copy = deep + "/l";
  std::filesystem::copy_file(lot_test::lot_path(), copy);
  test_support::run_options options;
  options.cwd = batch.path();
  options.args = {"-q", "a"};
  const auto result = test_support::run_program(copy, options);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "vx_h308d2e5-lot : nom du verificateur trop long\n");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
}

// Names past the system's limit of a path are refused, and named whole.
TEST(LotOwnCodes, LongNamesNamedWhole) {
  batch_dir batch;
  for (const std::size_t length : {std::size_t{4096}, std::size_t{8000}}) {
    std::string name;
    while (name.size() < length) name += name.size() % 100 == 99 ? '/' : 'n';
    const std::string record = tsv(name, "failure", "CANNOT_ENTER", "nom trop long");
    EXPECT_EQ(batch.run({{"-q", name}}).out, record) << length;
    EXPECT_EQ(batch.run({{"-q"}, name + "\n" + name}).out, record + record) << length;
    EXPECT_EQ(batch.run({{"-q", "--format=json", name}}).out,
              test_support::as_written("{\"dir\":\"" + name +
                                       "\",\"verdict\":\"failure\",\"code\":\"CANNOT_ENTER\",\"detail\":\"nom trop long\","
                                       "\"line\":null,\"column\":null,\"read\":null}\n"))
        << length;
  }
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
      // Status 1: the start banner's line alone before the report, or nothing.
      {"printf 'Debut d\\047execution du programme Ada VX_H308D2E5\\n'; printf '\\nraised PROGRAM_ERROR\\n' >&2; exit 1",
       "PROGRAM_ERROR", ""},
      {"printf 'Debut d\\047execution du programme Ada VX_H308D2E5\\nsurplus\\n'; printf '\\nraised PROGRAM_ERROR\\n' >&2; "
       "exit 1",
       "UNKNOWN_OUTPUT", "statut 1 : raised PROGRAM_ERROR"},
      {"printf 'Debut d\\047execution du programme Ada VX_H308D2E5 et plus\\n'; printf '\\nraised PROGRAM_ERROR\\n' >&2; "
       "exit 1",
       "UNKNOWN_OUTPUT", "statut 1 : raised PROGRAM_ERROR"},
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
