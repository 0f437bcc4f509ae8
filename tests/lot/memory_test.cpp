// The companion out of memory: each of its allocations refused in turn
// (tests/support/fault_sweep.h), from the batch's first block to the room
// for a long name and a long record, ends the batch with one message and
// status 2, the records already written whole, and no check left running.
// The C library's own allocations for a start refused make that start's
// record instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/lot/lot_fixture.h"
#include "tests/support/fault_sweep.h"

namespace {

using lot_test::batch_dir;

struct heap_run {
  test_support::run_result result;
  long allocations = 0;  // asked for by the run
};

heap_run run_on_heap(const batch_dir& batch, const std::vector<std::string>& args, const std::string& input,
                     long failing) {
  test_support::run_options options;
  options.cwd = batch.path();
  options.args = {"--checker", test_support::checker_path().string(), "-q", "-j", "1"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.stdin_path = batch.write_file(".input", input);
  const std::filesystem::path count = batch.path() / ".allocations";
  options.env = {{"VX_TEST_FAIL_ALLOCATION", std::to_string(failing)}, {"VX_TEST_ALLOCATION_COUNT_FILE", count.string()}};
  std::filesystem::remove(count);
  heap_run run{test_support::run_program(VX_INJECTED_LOT_PATH, options)};
  std::ifstream in(count);
  in >> run.allocations;
  return run;
}

// Names from the command line and from standard input, one longer than the
// room a slot holds, whose record needs more room than the first one.
struct heap_case {
  const char* what;
  std::vector<std::string> args;
  std::string input;
};

TEST(LotMemory, EachAllocationRefusedEndsTheBatchCleanly) {
  if (lot_test::on_windows()) GTEST_SKIP() << "the injected heap is linked into a POSIX build";
  batch_dir batch;
  batch.data_set("a", lot_test::passing_descriptor);
  batch.data_set("b", "x\n");
  const std::string long_name(6000, 'n');
  const std::vector<heap_case> cases = {
      {"arguments", {"a", "b", long_name, "a"}, ""},
      {"standard input", {}, "a\nb\n" + long_name + "\na\n"},
      // As long as one read of standard input, without its line feed: no
      // part of it fits before the end of the input.
      {"standard input, a last name of one read's length", {}, std::string(4096, 'n')},
  };
  for (const heap_case& c : cases) {
    SCOPED_TRACE(c.what);
    const heap_run whole = run_on_heap(batch, c.args, c.input, 0);
    ASSERT_EQ(whole.result.exit_status, 2) << whole.result.err;  // the long name is no directory
    ASSERT_GE(whole.allocations, 4) << "the slots, the input, the records and the long name";
    // A run that asks for fewer allocations than n met no refusal.
    const auto with_allocation_refused = [&](std::size_t n) {
      const heap_run refused = run_on_heap(batch, c.args, c.input, static_cast<long>(n));
      if (refused.allocations < static_cast<long>(n)) {
        EXPECT_EQ(refused.result.out, whole.result.out);
        EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
        return fault_sweep::run_was::untouched;
      }
      EXPECT_FALSE(refused.result.timed_out);
      EXPECT_EQ(refused.result.exit_status, 2);
      EXPECT_EQ(refused.result.err, "vx_h308d2e5-lot : memoire insuffisante\n");
      // Whole records, in turn: a beginning of the run without the failure.
      EXPECT_EQ(whole.result.out.rfind(refused.result.out, 0), 0U) << refused.result.out;
      EXPECT_TRUE(refused.result.out.empty() || refused.result.out.ends_with("\n"));
      EXPECT_LT(refused.result.out.size(), whole.result.out.size());
      EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
      return fault_sweep::run_was::refused;
    };
    const auto allocations = static_cast<std::size_t>(whole.allocations);
    EXPECT_EQ(fault_sweep::refuse_each("allocation", allocations + 1, with_allocation_refused), allocations);
  }
}

// posix_spawn's file actions, which it takes for directories of the
// companion's own user, refused for want of memory, each in turn: each
// name's record says that the system's resources ran out, and the batch
// goes on. Run as root (as CI does), the companion takes user 1000's ids
// over that user's directories; the same run without a refusal passes.
TEST(LotMemory, SpawnFileActionsRefusedAreEachNamesRecord) {
  if (lot_test::on_windows()) GTEST_SKIP() << "posix_spawn's file actions are POSIX";
  batch_dir batch;
  const std::vector<std::string> names = {"a", "b"};
  for (const std::string& name : names) batch.data_set(name, lot_test::passing_descriptor);
  test_support::run_options options;
  options.cwd = batch.path();
  std::filesystem::path program = VX_INJECTED_LOT_PATH;
  std::filesystem::path checker = test_support::checker_path();
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  if (geteuid() == 0) {
    // Copies that user 1000 can reach: the build tree may be open to its owner alone.
    const std::filesystem::path programs = batch.path() / "programs";
    std::filesystem::create_directory(programs);
    std::filesystem::copy_file(program, programs / program.filename());
    std::filesystem::copy_file(checker, programs / checker.filename());
    chmod(batch.path().c_str(), 0755);
    chmod(programs.c_str(), 0755);
    for (const std::string& name : names) {
      ASSERT_EQ(chown((batch.path() / name).c_str(), 1000, 1000), 0);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(batch.path() / name)) {
        ASSERT_EQ(chown(entry.path().c_str(), 1000, 1000), 0);
      }
    }
    options.args = {"--reuid=1000", "--regid=1000", "--clear-groups", (programs / program.filename()).string()};
    checker = programs / checker.filename();
    program = "/usr/bin/setpriv";
    env.emplace_back("VX_PROGRAM_WRAPPER", std::nullopt);  // setpriv runs as it is
  }
  options.args.insert(options.args.end(), {"--checker", checker.string(), "-q", "-j", "1", "a", "b"});
  const std::string passed =
      lot_test::tsv("a", "pass", "OK", "releve_2026_03.dat") + lot_test::tsv("b", "pass", "OK", "releve_2026_03.dat");
  const char* detail = "lancement : ressources du systeme epuisees";
  const std::string refused = lot_test::tsv("a", "failure", "START_FAILED", detail) +
                              lot_test::tsv("b", "failure", "START_FAILED", detail);
  // The standard descriptors, the directory, the side channel: in the order they are added.
  for (const char* action : {"", "dup2 0", "dup2 1", "dup2 2", "fchdir", "dup2 3"}) {
    SCOPED_TRACE(action);
    options.env = env;
    options.env.emplace_back("VX_TEST_REFUSE_SPAWN_ACTION", action);
    const auto result = test_support::run_program(program, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, *action == '\0' ? passed : refused);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, *action == '\0' ? 0 : 2);
    EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
  }
}

}  // namespace
