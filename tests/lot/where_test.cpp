// Where a descriptor was refused, in the records: the checker's line, column and read, as TSV columns with --where and as JSON keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;

const std::string head = "\\\\MOLVAN-PESKET\n\\\\FORMAT\n";
const std::string up_to_name = head + "2\n\\\\FICHIERS\nligne ignoree\n";

struct where_row {
  const char* dir;
  std::string descriptor;  // none: the directory has no descriptor
  const char* tsv_columns;  // the three columns after the four: line, column, read
  const char* json_keys;    // the keys after "detail", or "" when none follow
};

std::vector<where_row> where_rows() {
  return {
      {"pass", std::string(lot_test::passing_descriptor), "\t\t", ""},
      {"bom", "\xEF\xBB\xBF" + head, "1\t1\t1", ",\"line\":1,\"column\":1,\"read\":1"},
      {"format_lower", "\\\\MOLVAN-PESKET\n\\\\format\n", "2\t1\t2", ",\"line\":2,\"column\":1,\"read\":2"},
      {"code_3_indented", head + "\n   3 suite\n", "4\t4\t3", ",\"line\":4,\"column\":4,\"read\":3"},
      {"code_on_two_lines", head + "2\n2.\n\\\\FICHIERS\n", "4\t1\t5", ",\"line\":4,\"column\":1,\"read\":5"},
      {"name_of_80", up_to_name + std::string(80, 'n') + "\n\\\\FINEND\n", "6\t81\t8",
       ",\"line\":6,\"column\":81,\"read\":8"},
      {"crlf_finend_blank", "\\\\MOLVAN-PESKET\r\n\\\\FORMAT\r\n2\r\n\\\\FICHIERS\r\nx\r\nd.dat\r\n\\\\FINEND \r\n",
       "7\t1\t8", ",\"line\":7,\"column\":1,\"read\":8"},
      {"data_error", head + "\t x2\n", "3\t3\t3", ",\"line\":3,\"column\":3,\"read\":3"},
      {"end_error", up_to_name + "d.dat\n", "7\t1\t8", ",\"line\":7,\"column\":1,\"read\":8"},
      {"no_descriptor", "", "\t\t0", ",\"line\":null,\"column\":null,\"read\":0"},
  };
}

// The records of one run over every row, and of the companion's own
// refusal of a name that is no directory.
void make_rows(const batch_dir& batch, std::vector<std::string>& args) {
  for (const where_row& row : where_rows()) {
    if (std::string(row.dir) == "no_descriptor") std::filesystem::create_directory(batch.path() / row.dir);
    else batch.data_set(row.dir, row.descriptor);
    args.push_back(row.dir);
  }
  args.push_back("absent");
}

std::string line_end() { return lot_test::on_windows() ? "\r\n" : "\n"; }

TEST(LotWhere, TsvColumnsOnlyWithTheOption) {
  batch_dir batch;
  std::vector<std::string> args = {"-q", "-j", "3", "--where"};
  make_rows(batch, args);
  const auto with = batch.run({args});
  std::string expected;
  // Each record's four fields as without the option, then the three columns.
  args.erase(args.begin() + 3);
  const auto without = batch.run({args});
  std::vector<std::string> lines_without;
  std::size_t at = 0;
  while (at < without.out.size()) {
    const std::size_t end = without.out.find(line_end(), at);
    ASSERT_NE(end, std::string::npos);
    lines_without.push_back(without.out.substr(at, end - at));
    at = end + line_end().size();
  }
  const std::vector<where_row> rows = where_rows();
  ASSERT_EQ(lines_without.size(), rows.size() + 1);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    expected += lines_without[k] + "\t" + rows[k].tsv_columns + line_end();
  }
  expected += lines_without.back() + "\t\t\t" + line_end();  // the companion's own refusal: no place
  EXPECT_EQ(with.out, expected);
  EXPECT_EQ(with.exit_status, without.exit_status);
}

TEST(LotWhere, JsonKeysForEveryRefusalAbsentForAPass) {
  batch_dir batch;
  std::vector<std::string> args = {"-q", "--format", "json"};
  make_rows(batch, args);
  const auto run = batch.run({args});
  std::size_t at = 0;
  for (const where_row& row : where_rows()) {
    const std::size_t end = run.out.find(line_end(), at);
    ASSERT_NE(end, std::string::npos);
    const std::string record = run.out.substr(at, end - at);
    at = end + line_end().size();
    SCOPED_TRACE(record);
    const std::size_t detail = record.find("\"detail\":");
    ASSERT_NE(detail, std::string::npos);
    const std::size_t after = record.find("\",", detail);
    const std::string rest = after == std::string::npos ? "}" : record.substr(after + 1);
    EXPECT_EQ(rest, std::string(row.json_keys) + "}");
  }
  EXPECT_EQ(run.out.substr(at), "{\"dir\":\"absent\",\"verdict\":\"failure\",\"code\":\"NOT_A_DIRECTORY\","
                                "\"detail\":\"aucun fichier ou repertoire de ce nom\",\"line\":null,\"column\":null,"
                                "\"read\":null}" + line_end());
}

// A checker that writes another record on the side channel (a checker of
// another build, a wrapper): what does not read as one is no place. The
// record escapes no character past U+009F.
TEST(LotWhere, UnreadableRecordGivesNoPlace) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a POSIX shell script as the checker";
  for (const char* record : {"{\"read\":9}", "{\"read\":1,\"line\":1,\"column\":1,\"text\":\"\\\\u00E9\"}"}) {
    batch_dir batch;
    const auto checker = batch.script("checker", std::string("printf 'Debut d'\\''execution du programme Ada VX_H308D2E5\\n"
                                                             "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU\\n"
                                                             "ERREUR : FORMAT NON CONFORME\\n'\n"
                                                             "printf '") + record + "\\n' >&3\n");
    batch.data_set("a", "x\n");
    const auto run = batch.run({{"-q", "--where", "--checker", checker.string(), "a"}});
    EXPECT_EQ(run.out, "a\treject\tERREUR1\tERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU\t\t\t\n") << record;
  }
}

// A refused line that holds a C1 control (CSI, U+009B): the checker's record
// escapes it as \u009B, and the companion still reads the place.
TEST(LotWhere, RefusedLineWithAC1ControlKeepsItsPlace) {
  batch_dir batch;
  batch.data_set("a", "\\\\MOLVAN-PESKET\xC2\x9B\n");
  const auto run = batch.run({{"-q", "--where", "a"}});
  EXPECT_EQ(run.out, lot_test::tsv("a", "reject", "ERREUR1", "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU\t1\t1\t1"));
}

}  // namespace
