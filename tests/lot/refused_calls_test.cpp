// The companion when the system refuses what it needs to start or watch a
// check: each row runs it under a filter that refuses one call, and the
// check's record says which step failed and why, before or after it ran.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;

struct refused_call_row {
  const char* refused;  // the launcher's name of the call refused
  std::vector<std::string> names;
  const char* code;
  const char* detail;  // of every record
  bool as_root = false;  // shown only by a companion run as root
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
    // As root the check takes its directory owner's ids before it runs.
    {"setresuid", {"a", "b"}, "START_FAILED", "changement d'utilisateur : operation non permise", true},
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
    batch_dir batch;
    std::string expected;
    for (const std::string& name : row.names) {
      batch.data_set(name, lot_test::passing_descriptor);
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
    ASSERT_NE(result.exit_status, 4) << "the filter could not be set";
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

}  // namespace
