// No name can become an option or a program: the checker is a path, never
// looked for in PATH, and names from a glob written after -- or as ./* are
// directories only. A planted program leaves a mark if anything runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::passing_descriptor;
using lot_test::tsv;

// A program that notes in `mark` that it ran, with its arguments.
std::string planted_body(const std::filesystem::path& mark) { return "echo \"ran $*\" >>'" + mark.string() + "'"; }

// A landing zone whose names are options: land/ holds two data sets and a
// directory `--checker=make` with a Makefile, and unless `checker_only`,
// `-j99999` and `--format=json`, a file `--arg-file=x` and the list x; bin/
// a `make` that leaves the mark.
void make_landing(const batch_dir& batch, bool checker_only) {
  batch.data_set("land/a", passing_descriptor);
  batch.data_set("land/b", passing_descriptor);
  for (const char* directory : {"land/--checker=make", "bin"}) std::filesystem::create_directories(batch.path() / directory);
  batch.write_file("land/--checker=make/Makefile", "all:\n\ttouch ../../mark\n");
  batch.script("bin/make", planted_body(batch.path() / "mark"));
  if (checker_only) return;
  for (const char* directory : {"land/-j99999", "land/--format=json"}) std::filesystem::create_directories(batch.path() / directory);
  batch.write_file("land/--arg-file=x", "");
  batch.write_file("land/x", "a\n");
}

struct glob_row {
  const char* form;     // the command line, run by /bin/sh in land/ with LC_ALL=C
  const char* prefix;   // before each name in its record
  bool refused;         // a usage error, nothing checked
  bool checker_only = false;  // the landing holds no other name that is an option
};

// The records of the landing zone's names in the glob's order, each after `prefix`.
std::string landing_records(const std::string& prefix) {
  const std::string not_a_directory = "n'est pas un repertoire";
  return tsv(prefix + "--arg-file=x", "failure", "NOT_A_DIRECTORY", not_a_directory) +
         tsv(prefix + "--checker=make", "failure", "NAME_ERROR", "s-fileio:889") +
         tsv(prefix + "--format=json", "failure", "NAME_ERROR", "s-fileio:889") +
         tsv(prefix + "-j99999", "failure", "NAME_ERROR", "s-fileio:889") +
         tsv(prefix + "a", "pass", "OK", "releve_2026_03.dat") + tsv(prefix + "b", "pass", "OK", "releve_2026_03.dat") +
         tsv(prefix + "x", "failure", "NOT_A_DIRECTORY", not_a_directory);
}

// `cd land && vx_h308d2e5-lot *` as root once found `make` in PATH through
// the name `--checker=make` and ran the Makefile: now a usage error. The
// documented forms take every name as a directory and change no setting:
// the records stay TSV, the jobs and the list are the defaults.
TEST(LotNamesAsOptions, GlobbedNamesStartNoProgramAndChangeNoSetting) {
  const bool windows = lot_test::on_windows();
  const char* wrapper = std::getenv("VX_PROGRAM_WRAPPER");
  const std::string lot = (windows && wrapper != nullptr ? std::string(wrapper) + " " : "") + lot_test::lot_path().string();
  const glob_row rows[] = {
      {"$LOT -q *", "", true, true},
      {"$LOT -q *", "", true},
      {"$LOT -q -- *", "", false},
      {"$LOT -q ./*", "./", false},
      {"find . -mindepth 1 -maxdepth 1 -print0 | sort -z | $LOT -q -0", "./", false},
  };
  for (const glob_row& row : rows) {
    SCOPED_TRACE(row.form);
    batch_dir batch;
    make_landing(batch, row.checker_only);
    test_support::run_options options;
    options.cwd = batch.path() / "land";
    options.args = {"-c", row.form};
    const char* path = std::getenv("PATH");
    options.env = {{"LOT", lot},
                   {"LC_ALL", "C"},
                   {"PATH", (batch.path() / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                   {"VX_PROGRAM_WRAPPER", std::nullopt}};
    options.timeout_seconds = 60;
    const auto result = test_support::run_program("/bin/sh", options);
    EXPECT_FALSE(result.timed_out);
    if (row.refused) {
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, test_support::as_written("vx_h308d2e5-lot : --checker attend un chemin : make\n"
                                                     "vx_h308d2e5-lot : ecrivez ./make ou le chemin complet\n"));
      EXPECT_EQ(result.exit_status, 64);
    } else {
      EXPECT_EQ(result.out, landing_records(row.prefix));
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exit_status, 2);
    }
    EXPECT_FALSE(std::filesystem::exists(batch.path() / "mark")) << test_support::read_file(batch.path() / "mark");
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

struct checker_row {
  const char* situation;
  std::vector<std::string> args;
  std::optional<std::string> variable;  // VX_H308D2E5_CHECKER
  std::string out;
  std::string err;
  int status;
};

// A checker's name without a separator is refused, from the option and
// from the variable alike: none is looked for in PATH. With a relative
// entry there (PATH=build:/usr/bin) the search once made the checker's name
// the current directory twice with its end cut off.
TEST(LotNamesAsOptions, CheckerIsAPathNeverLookedForInPath) {
  batch_dir batch;
  batch.data_set("d", passing_descriptor);
  std::filesystem::create_directories(batch.path() / "build");
  batch.script("build/vx_h308d2e5", planted_body(batch.path() / "mark"));
  batch.script("build/make", planted_body(batch.path() / "mark"));
  const std::string checker = test_support::checker_path().string();
  const std::string pass = tsv("d", "pass", "OK", "releve_2026_03.dat");
  const auto refusal = [](const std::string& source, const std::string& name) {
    return test_support::as_written("vx_h308d2e5-lot : " + source + " attend un chemin : " + name +
                                    "\nvx_h308d2e5-lot : ecrivez ./" + name + " ou le chemin complet\n");
  };
  const checker_row rows[] = {
      {"a name found in a relative PATH entry", {"-q", "--checker", "vx_h308d2e5", "d"}, std::nullopt, "",
       refusal("--checker", "vx_h308d2e5"), 64},
      {"a name as one word", {"-q", "--checker=make", "d"}, std::nullopt, "", refusal("--checker", "make"), 64},
      {"a name in the variable", {"-q", "d"}, "vx_h308d2e5", "", refusal("VX_H308D2E5_CHECKER", "vx_h308d2e5"), 64},
      {"the option's path before the variable's name", {"-q", "--checker", checker, "d"}, "vx_h308d2e5", pass, "", 0},
      {"the variable's path", {"-q", "d"}, checker, pass, "", 0},
      {"a path past the room for a name", {"-q", "--checker", "./" + std::string(5000, 'c'), "d"}, std::nullopt, "",
       test_support::as_written("vx_h308d2e5-lot : nom du verificateur trop long\n"), 2},
  };
  for (const checker_row& row : rows) {
    SCOPED_TRACE(row.situation);
    const char* path = std::getenv("PATH");
    const auto result = batch.run({row.args, std::nullopt,
                                   {{"PATH", std::string("build:") + (path != nullptr ? path : "/usr/bin")},
                                    {"VX_H308D2E5_CHECKER", row.variable}}});
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.exit_status, row.status);
    EXPECT_FALSE(std::filesystem::exists(batch.path() / "mark")) << test_support::read_file(batch.path() / "mark");
  }
}

// Without /proc and started by a bare name, the companion cannot tell its
// own directory: it asks for the checker's path rather than take the first
// vx_h308d2e5 in PATH, whose entries may name the current directory.
TEST(LotNamesAsOptions, UnknownOwnDirectoryLooksInNoPath) {
  if (lot_test::on_windows()) GTEST_SKIP() << "Windows always tells the program's own file";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's run-time reads /proc, which this test hides";
#endif
  batch_dir batch;
  batch.data_set("d", passing_descriptor);
  batch.script("vx_h308d2e5", planted_body(batch.path() / "mark"));
  // A mount namespace of its own hides /proc; without root, in a user namespace.
  std::vector<std::string> enter = {"unshare", "--mount"};
  if (geteuid() != 0) enter = {"unshare", "--user", "--map-root-user", "--mount"};
  test_support::run_options probe;
  probe.args = {"-c", "exec \"$@\" true", "sh"};
  probe.args.insert(probe.args.end(), enter.begin(), enter.end());
  if (test_support::run_program("/bin/sh", probe).exit_status != 0) {
    GTEST_SKIP() << "this user may make no mount namespace (root in CI can)";
  }
  const std::string lot = lot_test::lot_path().string();
  const std::string checker = test_support::checker_path().string();
  test_support::run_options options;
  options.cwd = batch.path();
  options.args = enter;
  options.args.insert(options.args.end(),
                      {"/bin/bash", "-c",
                       "mount -t tmpfs none /proc || exit 9\n"
                       "PATH=:.:$PATH; (exec -a vx_h308d2e5-lot \"$0\" -q d); echo \"status $?\"\n"
                       "(exec -a vx_h308d2e5-lot \"$0\" -q --checker \"$1\" d); echo \"status $?\"",
                       lot, checker});
  const auto result = test_support::run_program("/usr/bin/env", options);
  EXPECT_EQ(result.out, "status 2\n" + tsv("d", "pass", "OK", "releve_2026_03.dat") + "status 0\n");
  EXPECT_EQ(result.err,
            "vx_h308d2e5-lot : repertoire du programme inconnu : donnez le chemin du verificateur (--checker)\n");
  EXPECT_FALSE(std::filesystem::exists(batch.path() / "mark")) << test_support::read_file(batch.path() / "mark");
  EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
}

}  // namespace
