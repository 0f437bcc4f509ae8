// The exit status, the usage errors, the summary on standard error, and a
// reader of the records that leaves early.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::passing_descriptor;
using lot_test::tsv;

struct status_row {
  std::vector<std::string> dirs;
  int status;
};

// pass: 0; a rejection or a failure on the descriptor's content: 1; a
// directory that could not be checked: 2; the highest applies.
TEST(LotStatus, HighestOfTheRecordsApplies) {
  batch_dir batch;
  batch.data_set("pass", passing_descriptor);
  batch.data_set("reject", "x\n");
  batch.data_set("data_error", "\\\\MOLVAN-PESKET\n\\\\FORMAT\nx\n");
  batch.data_set("end_error", "");
  std::filesystem::create_directory(batch.path() / "name_error");
  const status_row rows[] = {
      {{"pass", "pass"}, 0},
      {{"pass", "reject"}, 1},
      {{"data_error", "pass"}, 1},
      {{"end_error"}, 1},
      {{"reject", "end_error", "data_error"}, 1},
      {{"name_error", "pass"}, 2},
      {{"reject", "missing", "pass"}, 2},
  };
  for (const status_row& row : rows) {
    EXPECT_EQ(batch.run({row.dirs}).exit_status, row.status) << row.dirs.front() << " ...";
  }
}

TEST(LotStatus, UsageErrorsAre64AndCheckNothing) {
  batch_dir batch;
  batch.data_set("d", passing_descriptor);
  const std::vector<std::vector<std::string>> rows = {
      {"--bogus", "d"}, {"-j", "0", "d"}, {"-j", "x", "d"}, {"-j999999", "d"},
      {"--format", "xml", "d"}, {"--format"}, {"-j"}, {"--checker="}, {"-a", "list", "d"},
  };
  for (const auto& args : rows) {
    const auto result = batch.run({args});
    EXPECT_EQ(result.exit_status, 64) << args.front();
    EXPECT_EQ(result.out, "") << args.front();
    EXPECT_EQ(result.err.rfind(test_support::as_written("vx_h308d2e5-lot : "), 0), 0U) << result.err;
  }
}

TEST(LotStatus, HelpAndVersion) {
  batch_dir batch;
  const auto help = batch.run({{"--help"}});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("Usage : vx_h308d2e5-lot [OPTION]... [REPERTOIRE]...", 0), 0U) << help.out;
  EXPECT_NE(help.out.find("--format tsv|json"), std::string::npos);
  // The page where it is: installed for man on POSIX, beside the .exe in the zip.
  const char* page = test_support::target() == test_support::target_system::windows
                         ? "Voir vx_h308d2e5-lot.txt, a cote du programme.\n"
                         : "Voir man vx_h308d2e5-lot.\n";
  EXPECT_NE(help.out.find(test_support::as_written(page)), std::string::npos) << help.out;
  const auto version = batch.run({{"--version"}});
  EXPECT_EQ(version.out, test_support::as_written("vx_h308d2e5-lot " VX_PROJECT_VERSION "\n"));
  EXPECT_EQ(version.exit_status, 0);
}

// Not on a terminal: the summary alone, by verdict and code; nothing with -q.
TEST(LotStatus, SummaryByVerdictAndCode) {
  batch_dir batch;
  batch.data_set("pass", passing_descriptor);
  batch.data_set("reject", "x\n");
  const auto result = batch.run({{"pass", "reject", "pass", "missing"}});
  // The time taken, in tenths of a second, is the one part that varies.
  const std::string head = "vx_h308d2e5-lot : 4 repertoires en ";
  const std::size_t seconds_end = result.err.find(" s : ");
  ASSERT_EQ(result.err.rfind(head, 0), 0U) << result.err;
  ASSERT_NE(seconds_end, std::string::npos) << result.err;
  const std::string seconds = result.err.substr(head.size(), seconds_end - head.size());
  EXPECT_EQ(seconds.find_first_not_of("0123456789,"), std::string::npos) << seconds;
  EXPECT_EQ(seconds.size() - seconds.find(','), 2U) << seconds;
  EXPECT_EQ(result.err.substr(seconds_end), test_support::as_written(" s : 2 pass, 1 reject, 1 failure\n"
                                                                     "  pass\tOK\t2\n"
                                                                     "  reject\tERREUR1\t1\n"
                                                                     "  failure\tNOT_A_DIRECTORY\t1\n"));
  const auto quiet = batch.run({{"-q", "pass", "reject"}});
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, tsv("pass", "pass", "OK", "releve_2026_03.dat") +
                           tsv("reject", "reject", "ERREUR1", "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU"));
}

// `| head -n 1` over a long list: the companion stops at the refused record,
// without a word and with status 2, and the pipeline ends.
TEST(LotStatus, ReaderThatLeavesStopsTheBatch) {
  if (lot_test::on_windows()) GTEST_SKIP() << "the pipeline is a POSIX shell's";
  batch_dir batch;
  batch.data_set("d", passing_descriptor);
  std::string list;
  for (int i = 0; i < 20000; ++i) list += "d\n";
  batch.write_file("list", list);
  test_support::run_options options;
  options.cwd = batch.path();
  options.timeout_seconds = 60;
  options.args = {"-c", "\"$0\" -j 4 <list | head -n 1; echo \"status ${PIPESTATUS[0]}\" >&2", lot_test::lot_path().string()};
  const auto result = test_support::run_program("/bin/bash", options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, tsv("d", "pass", "OK", "releve_2026_03.dat"));
  EXPECT_EQ(result.err, "status 2\n");
}

}  // namespace
