// Every outcome of the real checker becomes its record: verdict, code and
// detail, in input order, in one run over data sets of every kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::passing_descriptor;
using lot_test::tsv;

// Stops just before the format code, so each row appends its own: "2" is accepted, "3" gives
// ERREUR 3, and nothing at all ends the input early.
const std::string head = "\\\\MOLVAN-PESKET\n\\\\FORMAT\n";
// The next line a row appends is read as the file name, which becomes the detail of a pass: an
// empty line there gives an empty detail.
const std::string up_to_name = head + "2\n\\\\FICHIERS\nligne ignoree\n";

struct checker_row {
  const char* dir;
  std::string descriptor;
  const char* verdict;
  const char* code;
  const char* detail;
};

// Rows differ from a good descriptor at one point each. Dropping the two backslashes before FINEND
// gives ERREUR4-FINEND; leaving the line out gives END_ERROR at a-textio:617, while a missing
// format code gives the same code at a-textio:396.
const std::vector<checker_row> checker_rows = {
    {"pass", std::string(passing_descriptor), "pass", "OK", "releve_2026_03.dat"},
    {"empty_name", up_to_name + "\n\\\\FINEND\n", "pass", "OK", ""},
    {"erreur1", "MOLVAN-PESKET\n", "reject", "ERREUR1", "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU"},
    {"erreur2", "\\\\MOLVAN-PESKET\nFORMAT\n", "reject", "ERREUR2", "ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU"},
    {"erreur3", head + "3\n", "reject", "ERREUR3", "ERREUR 3 : CODE FORMAT INCORRECT"},
    {"erreur4_fichiers", head + "2\nFICHIERS\n", "reject", "ERREUR4-FICHIERS",
     "ERREUR 4 : IDENTIFICATEUR FICHIERS NON RECONNU"},
    {"erreur4_finend", up_to_name + "d.dat\nFINEND\n", "reject", "ERREUR4-FINEND",
     "ERREUR 4 : IDENTIFICATEUR FINEND NON RECONNU"},
    // A missing last keyword is a failure of the checker, not ERREUR 4.
    {"no_finend", up_to_name + "d.dat\n", "failure", "END_ERROR", "a-textio:617"},
    {"empty_file", "", "failure", "END_ERROR", "a-textio:617"},
    {"no_code", head, "failure", "END_ERROR", "a-textio:396"},
    {"letter_code", head + "x\n", "failure", "DATA_ERROR", "a-tiinio:71 instantiated at vx_h308d2e5:21"},
    {"bad_exponent", head + "2E\n", "failure", "DATA_ERROR", "a-tigeau:61"},
};

TEST(LotRecords, EachOutcomeOfTheCheckerInInputOrder) {
  batch_dir batch;
  lot_test::lot_run run{{"-j", "4"}};
  std::string expected;
  // Arguments and expected records grow in step, so a record out of place breaks the comparison
  // even with -j 4.
  for (const checker_row& row : checker_rows) {
    batch.data_set(row.dir, row.descriptor);
    run.args.emplace_back(row.dir);
    expected += tsv(row.dir, row.verdict, row.code, row.detail);
  }
  std::filesystem::create_directory(batch.path() / "no_descriptor");
  // The descriptor's name exists here but is a directory, so the open fails with USE_ERROR, where
  // a missing name gives NAME_ERROR.
  std::filesystem::create_directories(batch.path() / "descriptor_is_a_directory/VX_H308D2E1.txt");
  for (const char* dir : {"no_descriptor", "descriptor_is_a_directory"}) run.args.emplace_back(dir);
  expected += tsv("no_descriptor", "failure", "NAME_ERROR", "s-fileio:889");
  expected += tsv("descriptor_is_a_directory", "failure", "USE_ERROR", "s-fileio:891");
  const auto result = batch.run(run);
  EXPECT_EQ(result.out, expected);
  // Rejections alone would give 1; the two directories whose descriptor cannot be opened raise it
  // to 2.
  EXPECT_EQ(result.exit_status, 2);
}

// The environment reaches the checker unchanged: the memory cap too.
TEST(LotRecords, EnvironmentPassedOnToTheChecker) {
  batch_dir batch;
  batch.data_set("d", passing_descriptor);
  // The descriptor is one that passes, so the STORAGE_ERROR can come from the variable alone.
  const auto capped = batch.run({{"d"}, {}, {{"VXRT_MEMORY_LIMIT", "0"}}});
  EXPECT_EQ(capped.out, tsv("d", "failure", "STORAGE_ERROR", "heap memory limit exceeded"));
  EXPECT_EQ(capped.exit_status, 2);
  // Exported but empty counts as 0 as well.
  const auto empty = batch.run({{"d"}, {}, {{"VXRT_MEMORY_LIMIT", ""}}});
  EXPECT_EQ(empty.out, capped.out);
}

TEST(LotRecords, ReadErrorOfTheDescriptorIsADeviceError) {
  if (lot_test::on_windows()) GTEST_SKIP() << "no /proc on Windows";
  batch_dir batch;
  std::filesystem::create_directory(batch.path() / "d");
  // The open succeeds through the link, but reading at offset 0 fails because address 0 is not
  // mapped. That reaches the read error rather than an open error.
  std::filesystem::create_symlink("/proc/self/mem", batch.path() / "d/VX_H308D2E1.txt");
  const auto result = batch.run({{"d"}});
  EXPECT_EQ(result.out, tsv("d", "failure", "DEVICE_ERROR", "a-textio:712"));
  EXPECT_EQ(result.exit_status, 2);
}

// The reports that no descriptor provokes, and the checker's Windows line
// marks, read from stand-in checkers that write those exact bytes.
struct written_row {
  const char* body;
  const char* verdict;
  const char* code;
  const char* detail;
};

TEST(LotRecords, ReportsAndLineMarksOfEveryForm) {
  if (lot_test::on_windows()) GTEST_SKIP() << "stand-in checkers are shell scripts";
  // The '\'' closes the shell's single quote, adds an apostrophe and opens the quote again, so
  // these texts work only inside single quotes.
  const std::string banner = "Debut d'\\''execution du programme Ada VX_H308D2E5";
  const std::string end = "Fin   d'\\''execution du programme Ada VX_H308D2E5";
  // The doubled backslashes leave \n and \r for the shell's printf to turn into bytes. The
  // carriage returns must not show in the expected details, and of two ERREUR lines the first is
  // the one recorded.
  const std::vector<written_row> rows = {
      {"printf '\\nraised PROGRAM_ERROR : EXCEPTION_ACCESS_VIOLATION\\n' >&2; exit 1", "failure", "PROGRAM_ERROR",
       "EXCEPTION_ACCESS_VIOLATION"},
      {"printf '\\nraised CONSTRAINT_ERROR : EXCEPTION_INT_DIVIDE_BY_ZERO\\n' >&2; exit 1", "failure",
       "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {"printf '\\r\\nraised STORAGE_ERROR : EXCEPTION_STACK_OVERFLOW\\r\\n' >&2; exit 1", "failure", "STORAGE_ERROR",
       "EXCEPTION_STACK_OVERFLOW"},
      {"printf '\\nraised PROGRAM_ERROR\\n' >&2; exit 1", "failure", "PROGRAM_ERROR", ""},
      {"printf '%s\\r\\nNom du fichier = a b\\r\\n%s\\r\\n' '", "pass", "OK", "a b"},
      {"printf '%s\\r\\nERREUR 3 : CODE FORMAT INCORRECT\\r\\nERREUR : FORMAT NON CONFORME\\r\\n' '", "reject",
       "ERREUR3", "ERREUR 3 : CODE FORMAT INCORRECT"},
  };
  for (const written_row& row : rows) {
    batch_dir batch;
    std::filesystem::create_directory(batch.path() / "d");
    // A body ending in "' '" stops inside an open quote, to be completed below. With two %s it
    // gets banner, "' '", end and a closing quote; with one, the banner and the quote. Bodies
    // ending in "exit 1" run as they stand.
    std::string body = row.body;
    // The printf forms with the banners take them as arguments, one per %s.
    if (body.ends_with("' '")) body += body.find("%s", body.find("%s") + 2) != std::string::npos ? banner + "' '" + end + "'" : banner + "'";
    const auto checker = batch.script("checker", body);
    const auto result = batch.run({{"--checker", checker.string(), "d"}});
    // The directory is "d" in every row, so the message shows the body to tell which row failed.
    EXPECT_EQ(result.out, tsv("d", row.verdict, row.code, row.detail)) << row.body;
  }
}

}  // namespace
