// The values of -j, -t and VX_H308D2E5_TIMEOUT at their limits and past
// them: each refused value is a usage error that names it, each taken one
// runs the batch with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;

struct limit_row {
  std::vector<std::string> args;  // before the one directory, "d"
  std::optional<std::string> timeout_variable;
  std::optional<std::string> refusal;  // the first line of standard error, unset when the value is taken
};

const std::string usage_tail = "vx_h308d2e5-lot : essayez vx_h308d2e5-lot --help\n";

std::vector<limit_row> limit_rows() {
  // The most checks at once: 256 on POSIX, 20 on Windows, whose wait takes
  // at most 64 handles, three for each check.
  const std::string most = lot_test::on_windows() ? "20" : "256";
  const std::string past = lot_test::on_windows() ? "21" : "257";
  const std::string padded = std::string(4 - most.size(), '0') + most;
  return {
      // Jobs: 1 to the most, at most 4 digits.
      {{"-j", "1"}, std::nullopt, std::nullopt},
      {{"-j", most}, std::nullopt, std::nullopt},
      {{"-j", padded}, std::nullopt, std::nullopt},
      {{"-j", "0"}, std::nullopt, "nombre de verifications invalide : 0"},
      {{"-j", past}, std::nullopt, ("nombre de verifications invalide : " + past)},
      {{"-j", "00001"}, std::nullopt, "nombre de verifications invalide : 00001"},
      {{"--jobs="}, std::nullopt, "nombre de verifications invalide : "},
      {{"-j", "2x"}, std::nullopt, "nombre de verifications invalide : 2x"},
      {{"-j", "-1"}, std::nullopt, "nombre de verifications invalide : -1"},
      // Seconds: up to 7 digits, up to 3 decimals kept, more taken and dropped.
      {{"-t", "0"}, std::nullopt, std::nullopt},
      {{"-t", "9999999"}, std::nullopt, std::nullopt},
      {{"-t", "30.0001"}, std::nullopt, std::nullopt},
      {{"--timeout=1.5"}, std::nullopt, std::nullopt},
      {{"-t", "10000000"}, std::nullopt, "delai invalide : 10000000"},
      {{"-t", "1."}, std::nullopt, "delai invalide : 1."},
      {{"-t", ".5"}, std::nullopt, "delai invalide : .5"},
      {{"-t", "1.5s"}, std::nullopt, "delai invalide : 1.5s"},
      {{"-t", "1,5"}, std::nullopt, "delai invalide : 1,5"},
      {{"-t", ""}, std::nullopt, "delai invalide : "},
      {{"-t", "-1"}, std::nullopt, "delai invalide : -1"},
      // The variable: the same forms; empty is unset; the option wins over it.
      {{}, "30", std::nullopt},
      {{}, "", std::nullopt},
      {{"-t", "30"}, "30", std::nullopt},
      {{}, "1.", "delai invalide dans VX_H308D2E5_TIMEOUT : 1."},
      {{}, "10000000", "delai invalide dans VX_H308D2E5_TIMEOUT : 10000000"},
      {{}, "0x10", "delai invalide dans VX_H308D2E5_TIMEOUT : 0x10"},
      {{"-t", "30"}, "soon", "delai invalide dans VX_H308D2E5_TIMEOUT : soon"},
  };
}

TEST(LotLimits, EachValueAtAndPastItsLimit) {
  batch_dir batch;
  batch.data_set("d", lot_test::passing_descriptor);
  const std::string passed = lot_test::tsv("d", "pass", "OK", "releve_2026_03.dat");
  for (const limit_row& row : limit_rows()) {
    std::string shown;
    for (const std::string& a : row.args) shown += a + " ";
    SCOPED_TRACE(shown + (row.timeout_variable ? "VX_H308D2E5_TIMEOUT=" + *row.timeout_variable : ""));
    std::vector<std::string> args = row.args;
    args.insert(args.begin(), "-q");
    args.push_back("d");
    const auto result = batch.run({args, std::nullopt, {{"VX_H308D2E5_TIMEOUT", row.timeout_variable}}});
    if (!row.refusal) {
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.out, passed);
      EXPECT_EQ(result.err, "");
      continue;
    }
    EXPECT_EQ(result.exit_status, 64);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, test_support::as_written("vx_h308d2e5-lot : " + *row.refusal + "\n" + usage_tail));
  }
}

// Past the third decimal the digits are dropped, not rounded: 0.2999 is 0,299 s.
TEST(LotLimits, DecimalsPastTheThirdAreDropped) {
  if (lot_test::on_windows()) GTEST_SKIP() << "the stand-in checker is a shell script";
  batch_dir batch;
  std::filesystem::create_directory(batch.path() / "d");
  const auto checker = batch.script("checker", "sleep 30");
  const auto result = batch.run({{"-q", "--checker", checker.string(), "-t", "0.2999", "d"}});
  EXPECT_EQ(result.out, lot_test::tsv("d", "failure", "TIMEOUT", "delai de 0,299 s depasse"));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
}

// Names at the system's limits: a link that loops, a name longer than any
// path; each is the record of its own name, and the batch goes on.
TEST(LotLimits, NamesPastTheSystemsLimits) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX names";
  batch_dir batch;
  batch.data_set("d", lot_test::passing_descriptor);
  std::filesystem::create_symlink("loop", batch.path() / "loop");
  const std::string long_name(5000, 'n');
  const auto result = batch.run({{"-q", "loop", long_name, "d"}});
  EXPECT_EQ(result.out, lot_test::tsv("loop", "failure", "CANNOT_ENTER", "trop de liens symboliques") +
                            lot_test::tsv(long_name, "failure", "CANNOT_ENTER", "nom trop long") +
                            lot_test::tsv("d", "pass", "OK", "releve_2026_03.dat"));
  EXPECT_EQ(result.exit_status, 2);
}

// The checker's name past the room for it, and the help refused by a full
// standard output: status 2, nothing checked.
TEST(LotLimits, CheckerNameAndHelpPastTheirRoom) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX names and devices";
  batch_dir batch;
  batch.data_set("d", lot_test::passing_descriptor);
  const auto too_long = batch.run({{"-q", "--checker", "/" + std::string(4096, 'c'), "d"}});
  EXPECT_EQ(too_long.out, "");
  EXPECT_EQ(too_long.err, "vx_h308d2e5-lot : nom du verificateur trop long\n");
  EXPECT_EQ(too_long.exit_status, 2);
  test_support::run_options options;
  options.cwd = batch.path();
  options.args = {"--help"};
  options.stdout_path = "/dev/full";
  const auto help = test_support::run_program(lot_test::lot_path(), options);
  EXPECT_EQ(help.exit_status, 2);
  EXPECT_EQ(help.err, "");
}

// Whether the companion is glibc's, whose count of the processors online
// reads /sys (musl's asks the processors this process may run on again).
bool counts_processors_from_sys() {
  std::ifstream in(lot_test::lot_path(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find("GLIBC_TUNABLES") != std::string::npos;
}

// More processors than checks may run at once (300 online, as /sys tells
// in a mount namespace, the processors this process may run on not told):
// without -j, 256 checks run at once, the others start as they end.
TEST(LotLimits, DefaultJobsNoMoreThanTheMost) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a POSIX mount namespace";
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "not through VX_PROGRAM_WRAPPER";
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0) {
    GTEST_SKIP() << "needs root and mount namespaces (unshare -m) to tell of 300 processors";
  }
  if (!counts_processors_from_sys()) GTEST_SKIP() << "the companion's C library does not count processors from /sys";
  batch_dir batch;
  std::string names;
  std::string expected;
  for (int i = 100; i < 400; ++i) {
    const std::string name = "d" + std::to_string(i);
    batch.data_set(name, lot_test::passing_descriptor);
    names += " " + name;
    expected += lot_test::tsv(name, "pass", "OK", "releve_2026_03.dat");
  }
  batch.write_file("online", "0-299\n");
  std::filesystem::create_directory(batch.path() / "started");
  // Each check notes its start, then waits until the test lets them all go.
  const auto held = batch.script("held", ": > ../started/${PWD##*/}\nuntil [ -e ../go ]; do sleep 0.05; done\nexec " +
                                             test_support::checker_path().string());
  test_support::run_options options;
  options.cwd = batch.path();
  options.args = {"-m", "sh", "-c",
                  "mount --bind \"$PWD/online\" /sys/devices/system/cpu/online || exit 9\n"
                  "\"$LAUNCHER\" sched_getaffinity \"$LOT\" -q --checker '" + held.string() + "'" + names + " > out & p=$!\n"
                  "until [ \"$(ls started | wc -l)\" -ge 256 ]; do sleep 0.05; done\n"
                  "echo \"started $(ls started | wc -l)\"; : > go; wait $p; echo \"status $?\"; cat out"};
  options.env = {{"LOT", lot_test::lot_path().string()}, {"LAUNCHER", VX_REFUSING_LAUNCHER_PATH},
                 {"VX_PROGRAM_WRAPPER", std::nullopt}};
  options.timeout_seconds = 120;
  const auto result = test_support::run_program("/usr/bin/unshare", options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, "started 256\nstatus 0\n" + expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
}

}  // namespace
