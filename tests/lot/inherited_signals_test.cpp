// The companion started by a parent that blocked and ignored the fault
// signals: the checkers it starts inherit neither. (What it does with the
// other signals it inherits is the companion's own start state.)
#include <gtest/gtest.h>

#include <csignal>

#include "tests/lot/lot_fixture.h"

namespace {

// A checker in place of the real one: it passes, naming as its data file the
// fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) it found blocked
// and ignored, read from the kernel's account of the shell itself.
constexpr std::string_view telling_checker = R"sh(fault_bits=$(( (1 << 10) | (1 << 6) | (1 << 7) | (1 << 3) | (1 << 4) ))
blocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status)
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)
echo "Debut d'execution du programme Ada VX_H308D2E5"
echo "Nom du fichier = blocked=$(( 0x$blocked & fault_bits )) ignored=$(( 0x$ignored & fault_bits ))"
echo "Fin   d'execution du programme Ada VX_H308D2E5")sh";

TEST(LotInheritedSignals, ChecksRunWithTheFaultSignalsUnblockedAndAtTheirDefault) {
  if (lot_test::on_windows()) GTEST_SKIP() << "signal masks and dispositions are POSIX's";
  lot_test::batch_dir batch;
  batch.data_set("a", lot_test::passing_descriptor);
  const auto checker = batch.script("telling_checker", telling_checker);
  test_support::run_options options;
  options.cwd = batch.path();
  options.args = {"--checker", checker.string(), "a"};
  options.inherits_blocked = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
  options.inherits_ignored = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
  const auto r = test_support::run_program(lot_test::lot_path(), options);
  EXPECT_EQ(r.out, lot_test::tsv("a", "pass", "OK", "blocked=0 ignored=0"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.signal, 0);
}

}  // namespace
