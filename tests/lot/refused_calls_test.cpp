// The companion when the system refuses what it needs to start or watch a
// check: each row runs it under a filter that refuses one call, and the
// check's record says which step failed and why, before or after it ran.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"
#include "tests/support/run_program.h"

namespace {

using lot_test::batch_dir;

constexpr uid_t other_user = 65534;  // nobody: another user than the one the test runs as

struct refused_call_row {
  const char* refused;  // the launcher's name of the call refused
  std::vector<std::string> names;
  const char* code;
  const char* detail;  // of every record
  bool as_root = false;  // shown only by a companion run as root
  // Refuses an open that a dynamic loader makes too, of the libraries, before
  // the companion's own: shown only by a companion linked statically.
  bool static_only = false;
  // Not empty: each name a link of another's (nobody's) to this, in place of a data set.
  const char* link_to = "";
};

const refused_call_row rows[] = {
    // Whichever call the C library starts a child with: glibc takes no
    // other way when clone3 is only busy; musl uses clone alone.
    {"clone3+clone", {"a"}, "START_FAILED", "lancement : ressources du systeme epuisees"},
    {"clone3-absent+clone", {"a"}, "START_FAILED", "lancement : ressources du systeme epuisees"},
    // Out of memory at the exec is no fault of the checker's; nor is a
    // too-long environment. Every name gets its record; the batch goes on.
    {"execve", {"a", "b"}, "START_FAILED", "lancement : ressources du systeme epuisees"},
    {"execve-e2big", {"a", "b"}, "START_FAILED", "lancement : liste d'arguments trop longue"},
    // The check ran: what failed is the companion's watch of it.
    {"waitid", {"a"}, "WATCH_FAILED", "attente de la fin : aucun processus enfant a attendre"},
    {"wait4", {"a"}, "WATCH_FAILED", "attente de la fin : aucun processus enfant a attendre"},
    {"read", {"a"}, "WATCH_FAILED", "lecture de la sortie : erreur d'entree-sortie"},
    // A second failure of the same watch leaves the record of the first.
    {"waitid+read", {"a"}, "WATCH_FAILED", "lecture de la sortie : erreur d'entree-sortie"},
    {"waitid+wait4", {"a"}, "WATCH_FAILED", "attente de la fin : aucun processus enfant a attendre"},
    // No pipe for the check's outputs: refused for good, or for want of
    // files while no other check runs whose end could give some back.
    {"pipe2", {"a", "b"}, "START_FAILED", "tube : operation non permise"},
    {"pipe2-enfile", {"a", "b"}, "START_FAILED", "tube : ressources du systeme epuisees"},
    {"open-null", {"a", "b"}, "START_FAILED", "peripherique nul : permission refusee", false, true},
    // As root the check takes its directory owner's ids before it runs,
    // its groups and its group first.
    {"setresuid", {"a", "b"}, "START_FAILED", "changement d'utilisateur : operation non permise", true},
    {"setresgid", {"a", "b"}, "START_FAILED", "changement d'utilisateur : operation non permise", true},
    {"setgroups", {"a", "b"}, "START_FAILED", "changement d'utilisateur : operation non permise", true},
    // Its own session, its tie to the companion and its descriptors: each
    // refusal a start that failed, not a check that ran.
    {"setsid", {"a", "b"}, "START_FAILED", "lancement : operation non permise"},
    {"prctl-pdeathsig", {"a", "b"}, "START_FAILED", "lancement : operation non permise", true},
    {"dup2-onto-0", {"a", "b"}, "START_FAILED", "lancement : operation non permise", true},
    {"dup2-onto-1", {"a", "b"}, "START_FAILED", "lancement : operation non permise", true},
    {"dup2-onto-2", {"a", "b"}, "START_FAILED", "lancement : operation non permise", true},
    {"dup2-onto-3", {"a", "b"}, "START_FAILED", "lancement : operation non permise", true},
    // The status of a descriptor held open failed, as a file system over the
    // network or in user space may fail it: the directory held, whose owner
    // the check takes; a name's first step, walked by the link rule without
    // openat2; the end of another's link, which must be that link's owner's.
    {"fstat-4", {"a", "b"}, "START_FAILED", "changement d'utilisateur : erreur d'entree-sortie"},
    {"openat2-enosys+fstat-5", {"a", "b"}, "CANNOT_ENTER", "erreur d'entree-sortie"},
    {"fstat-6", {"root-a", "root-b"}, "CANNOT_ENTER", "erreur d'entree-sortie", true, false, "/"},
};

TEST(LotRefusedCalls, EachRefusalIsTheCheckRecordAndLeavesNoProcess) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a seccomp filter is a Linux system's";
  // valgrind or qemu between the launcher and the companion would meet the
  // filter first, and make calls of its own in the companion's place.
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "not through VX_PROGRAM_WRAPPER";
  for (const refused_call_row& row : rows) {
    SCOPED_TRACE(row.refused);
    if (row.as_root && geteuid() != 0) {
      std::printf("row %s not run: it needs a companion run as root (CI runs as root)\n", row.refused);
      continue;
    }
    if (row.static_only && test_support::names_a_loader(lot_test::lot_path())) {
      std::printf("row %s not run: the companion is linked dynamically, and its loader's opens meet the filter\n",
                  row.refused);
      continue;
    }
    batch_dir batch;
    std::string expected;
    for (const std::string& name : row.names) {
      if (*row.link_to == '\0') {
        batch.data_set(name, lot_test::passing_descriptor);
      } else {
        const std::filesystem::path link = batch.path() / name;
        std::filesystem::create_symlink(row.link_to, link);
        ASSERT_EQ(lchown(link.c_str(), other_user, other_user), 0) << link;
      }
      expected += lot_test::tsv(name, "failure", row.code, row.detail);
    }
    test_support::run_options options;
    options.cwd = batch.path();
    options.args = {row.refused, lot_test::lot_path().string(), "-q", "-j", "2"};
    options.args.insert(options.args.end(), row.names.begin(), row.names.end());
    // A sanitizer's leak check at the end clones and waits itself.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
    options.timeout_seconds = 30;
    const auto result = test_support::run_program(VX_REFUSING_LAUNCHER_PATH, options);
    ASSERT_NE(result.exit_status, 4) << "the filter could not be set, or the descriptors past 2 closed";
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

// Standard input and output refused: the batch ends with one message; a
// standard input that has nothing after the wait said it had is waited for
// again, until a stop ends the companion.
struct refused_stream_row {
  const char* refused;
  const char* command;  // run by /bin/sh: $RUN the companion under the launcher
  const char* out;
  const char* err;
};

// `spun PID`: waits until the companion has spent a tenth of a second of
// processor time, which it spends only going round a refused call again
// (its start takes a fraction of that), so that a stop sent next finds it
// past the refusal however loaded the machine; ten seconds at the most.
constexpr const char* spun_function =
    "spun() { i=0; while [ $i -lt 1000 ]; do set -- $1 $(sed 's/.*) //' /proc/$1/stat 2>/dev/null);"
    " [ $# -gt 13 ] && [ $((${13} + ${14})) -ge 10 ] && return 0; set -- $1; i=$((i + 1)); sleep 0.01; done; }\n";

const refused_stream_row stream_rows[] = {
    {"read-input", "$RUN -q < list; echo \"status $?\"", "status 2\n",
     "vx_h308d2e5-lot : lecture refusee sur l'entree standard\n"},
    {"read-input", "$RUN -q -a list; echo \"status $?\"", "status 2\n",
     "vx_h308d2e5-lot : lecture refusee sur l'entree standard\n"},
    // Names as arguments: standard input is never read.
    {"read-input", "$RUN -q a; echo \"status $?\"", "a\tpass\tOK\treleve_2026_03.dat\nstatus 0\n", ""},
    {"read-input-eagain", "$RUN -q < list & p=$!; spun $p; kill -TERM $p; wait $p; echo \"status $?\"",
     "status 143\n", ""},
    // A name that is no directory: no check, whose writes would meet the filter too.
    {"write-output", "$RUN -q none; echo \"status $?\" >&2", "",
     "vx_h308d2e5-lot : ecriture refusee sur la sortie standard : erreur d'entree-sortie\nstatus 2\n"},
    // The one wait refused, again and again: the batch ends, its check with it.
    {"ppoll", "$RUN -q a; echo \"status $?\" >&2", "",
     "vx_h308d2e5-lot : attente refusee par le systeme : ressources du systeme epuisees\nstatus 2\n"},
    {"write-output-nothing", "$RUN -q none; echo \"status $?\" >&2", "",
     "vx_h308d2e5-lot : ecriture refusee sur la sortie standard : erreur systeme 0\nstatus 2\n"},
    // A standard output that takes nothing after the wait said it would: the
    // record waits for it, through a first stop; a second gives it up.
    {"write-output-eagain",
     "$RUN -q none & p=$!; spun $p; kill -TERM $p; sleep 0.3; kill -TERM $p; wait $p; echo \"status $?\" >&2", "",
     "status 143\n"},
    // Without openat2 each name is walked by the link rule instead: the same records.
    {"openat2-enosys", "$RUN -q a; echo \"status $?\"", "a\tpass\tOK\treleve_2026_03.dat\nstatus 0\n", ""},
    {"openat2-eperm", "$RUN -q a none; echo \"status $?\"",
     "a\tpass\tOK\treleve_2026_03.dat\nnone\tfailure\tNOT_A_DIRECTORY\taucun fichier ou repertoire de ce nom\nstatus 2\n", ""},
    {"openat2-einval", "$RUN -q a; echo \"status $?\"", "a\tpass\tOK\treleve_2026_03.dat\nstatus 0\n", ""},
    {"openat2-e2big", "$RUN -q a; echo \"status $?\"", "a\tpass\tOK\treleve_2026_03.dat\nstatus 0\n", ""},
    // A link that the kernel follows but this process may not read: the
    // name is refused with the reason the walk met; the others go on.
    {"readlinkat", "ln -s a link && $RUN -q link a; echo \"status $?\"",
     "link\tfailure\tCANNOT_ENTER\toperation non permise\na\tpass\tOK\treleve_2026_03.dat\nstatus 2\n", ""},
    // The processors it may run on not told: the count online stands in.
    {"sched_getaffinity", "$RUN -q a a; echo \"status $?\"",
     "a\tpass\tOK\treleve_2026_03.dat\na\tpass\tOK\treleve_2026_03.dat\nstatus 0\n", ""},
    // Without close_range (an older kernel) each inherited descriptor is
    // marked one at a time: the check still finds none of them.
    {"close_range-enosys", "$RUN -q --checker ./descriptors a 5</dev/null 7>/dev/null; echo \"status $?\"",
     "a\tpass\tOK\treleve_2026_03.dat\nstatus 0\n", ""},
    {"close_range-einval", "$RUN -q --checker ./descriptors a 5</dev/null 7>/dev/null; echo \"status $?\"",
     "a\tpass\tOK\treleve_2026_03.dat\nstatus 0\n", ""},
    // The list's file that cannot take standard input's place: no check.
    {"dup2", "$RUN -q -a list; echo \"status $?\"", "status 2\n",
     "vx_h308d2e5-lot : liste illisible : list : erreur systeme 1\n"},
};

TEST(LotRefusedCalls, StandardStreamsRefused) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a seccomp filter is a Linux system's";
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "not through VX_PROGRAM_WRAPPER";
  for (const refused_stream_row& row : stream_rows) {
    SCOPED_TRACE(std::string(row.refused) + ": " + row.command);
    batch_dir batch;
    batch.data_set("a", lot_test::passing_descriptor);
    batch.write_file("list", "a\n");
    // A checker that fails where it finds a descriptor that it was not given.
    batch.script("descriptors", "for fd in 4 5 6 7 8 9; do [ -e /proc/$$/fd/$fd ] && exit 9; done\nexec " +
                                    test_support::checker_path().string());
    test_support::run_options options;
    options.cwd = batch.path();
    options.args = {"-c", std::string(spun_function) + row.command};
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"RUN", std::string(VX_REFUSING_LAUNCHER_PATH) + " " + row.refused + " " + lot_test::lot_path().string()},
                   {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
    options.timeout_seconds = 30;
    const auto result = test_support::run_program("/bin/sh", options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

// Too few open files for a check's directory and its three pipes: each
// step short of them is the check's record; with a check running, the next
// one waits for its files instead.
struct descriptor_row {
  std::uint64_t limit;  // open files: 0 to 2 standard, 3 the null device
  const char* jobs;
  const char* detail;  // of each record; nullptr: both pass
  const char* refused = nullptr;  // the launcher's name of a call refused as well
};

const descriptor_row descriptor_rows[] = {
    {4, "1", "verification : ressources du systeme epuisees"},  // no room for the directory
    // Without openat2 the walk by the link rule meets the limit at its start.
    {4, "1", "verification : ressources du systeme epuisees", "openat2-enosys"},
    {5, "1", "tube : ressources du systeme epuisees"},          // for the first pipe
    {7, "1", "tube : ressources du systeme epuisees"},          // the second
    {9, "1", "tube : ressources du systeme epuisees"},          // the third, the side channel's
    // The second check's pipes only once the first, still running, has ended.
    {12, "2", nullptr},
};

TEST(LotRefusedCalls, TooFewOpenFilesForACheck) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX descriptors";
  // Each limit is counted from what a statically linked companion holds.
  if (test_support::names_a_loader(lot_test::lot_path())) GTEST_SKIP() << "the companion is linked dynamically";
  for (const descriptor_row& row : descriptor_rows) {
    const std::string also = row.refused != nullptr ? std::string(", ") + row.refused + " refused" : "";
    SCOPED_TRACE("open files " + std::to_string(row.limit) + also);
    if (row.refused != nullptr && std::getenv("VX_PROGRAM_WRAPPER") != nullptr) {
      std::printf("row %s not run: a wrapper would meet the filter first\n", row.refused);
      continue;
    }
    batch_dir batch;
    batch.data_set("a", lot_test::passing_descriptor);
    batch.data_set("b", lot_test::passing_descriptor);
    std::string command = row.refused != nullptr ? "\"$LAUNCHER\" " + std::string(row.refused) + " " : "";
    command += "\"$LOT\" -q -j " + std::string(row.jobs);
    if (row.detail == nullptr) {
      const auto slow = batch.script("slow", "sleep 0.3\nexec " + test_support::checker_path().string());
      command += " --checker '" + slow.string() + "'";
    }
    // Only 0 to 2 inherited, whatever the test's own parent left open; the
    // soft limit alone, which the coverage build lifts at its end to write
    // its counters (a run under a hard limit is not recorded).
    test_support::run_options options;
    options.cwd = batch.path();
    options.args = {"-c", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -S -n " + std::to_string(row.limit) +
                              " && exec " + command + " a b"};
    // A sanitizer's leak check at the end needs descriptors the limit takes away.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"LOT", lot_test::lot_path().string()},
                   {"LAUNCHER", VX_REFUSING_LAUNCHER_PATH},
                   {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
    options.timeout_seconds = 30;
    const auto result = test_support::run_program("/bin/sh", options);
    std::string expected;
    for (const char* name : {"a", "b"}) {
      expected += row.detail != nullptr ? lot_test::tsv(name, "failure", "START_FAILED", row.detail)
                                        : lot_test::tsv(name, "pass", "OK", "releve_2026_03.dat");
    }
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, row.detail != nullptr ? 2 : 0);
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

// Room for one check's files, and two jobs: the second check waits for
// them. The first one's deadline wakes the wait before its end gives them
// back: the second, tried again, waits on, and starts once the first ended.
TEST(LotRefusedCalls, ACheckWaitingForFilesThroughAnotherOnesDeadline) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX descriptors";
  if (test_support::names_a_loader(lot_test::lot_path())) GTEST_SKIP() << "the companion is linked dynamically";
  batch_dir batch;
  batch.data_set("a", lot_test::passing_descriptor);
  batch.data_set("b", lot_test::passing_descriptor);
  const auto slow = batch.script("slow", "[ \"${PWD##*/}\" = a ] && sleep 60\nexec " + test_support::checker_path().string());
  test_support::run_options options;
  options.cwd = batch.path();
  options.args = {"-c", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -S -n 12 && exec \"$LOT\" -q -j 2 -t 3 --checker '" +
                            slow.string() + "' a b"};
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env = {{"LOT", lot_test::lot_path().string()},
                 {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
  options.timeout_seconds = 30;
  const auto result = test_support::run_program("/bin/sh", options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, lot_test::tsv("a", "failure", "TIMEOUT", "delai de 3 s depasse") +
                            lot_test::tsv("b", "pass", "OK", "releve_2026_03.dat"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
}

}  // namespace
