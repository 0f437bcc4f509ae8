// The list of directories: arguments, lines or NUL-separated names on
// standard input, any bytes in them, records in input order whatever
// finishes first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::passing_descriptor;
using lot_test::tsv;

const std::string pass_detail = "releve_2026_03.dat";

TEST(LotInput, LinesAndNulSeparatedNamesOnStandardInput) {
  batch_dir batch;
  batch.data_set("a", passing_descriptor);
  batch.data_set("b c", passing_descriptor);
  const std::string both = tsv("a", "pass", "OK", pass_detail) + tsv("b c", "pass", "OK", pass_detail);
  EXPECT_EQ(batch.run({{}, "a\nb c\n"}).out, both);
  EXPECT_EQ(batch.run({{}, "a\nb c"}).out, both) << "a last line without its line feed";
  EXPECT_EQ(batch.run({{"-0"}, std::string("a\0b c\0", 6)}).out, both);
  EXPECT_EQ(batch.run({{"-0"}, std::string("a\0b c", 5)}).out, both);
  // A CR before the line feed: the line's end in a Windows list, where no
  // name ends in one; a byte of the name elsewhere.
  if (lot_test::on_windows()) {
    EXPECT_EQ(batch.run({{}, "a\r\nb c\r\n"}).out, both);
  } else {
    batch.data_set("a\r", passing_descriptor);
    EXPECT_EQ(batch.run({{}, "a\r\nb c\n"}).out, tsv("a\\r", "pass", "OK", pass_detail) + tsv("b c", "pass", "OK", pass_detail));
  }
  // An empty line names no directory, and says so in its record.
  EXPECT_EQ(batch.run({{}, "a\n\nb c\n"}).out,
            tsv("a", "pass", "OK", pass_detail) + tsv("", "failure", "NOT_A_DIRECTORY", "nom vide") +
                tsv("b c", "pass", "OK", pass_detail));
}

TEST(LotInput, EmptyInputGivesNoRecordAndStatusZero) {
  batch_dir batch;
  for (const char* flag : {"-q", "-0"}) {
    const auto result = batch.run({{flag}, ""});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_status, 0);
  }
}

// Names holding a newline, a tab, a backslash, a CR or bytes that are not
// UTF-8, escaped in each form.
TEST(LotInput, AnyByteOfANameSurvivesEachForm) {
  if (lot_test::on_windows()) GTEST_SKIP() << "Windows names take none of these bytes";
  batch_dir batch;
  const std::string odd = std::string("l1\nl2\tt\\b\rc \xE9\xFF\"q");
  batch.data_set(odd, passing_descriptor);
  const std::string escaped_tsv = "l1\\nl2\\tt\\\\b\\rc \xE9\xFF\"q";
  // Not UTF-8: a replacement character for each bad byte, and the exact bytes in base64.
  const std::string escaped_json = "l1\\nl2\\tt\\\\b\\rc \xEF\xBF\xBD\xEF\xBF\xBD\\\"q";
  EXPECT_EQ(batch.run({{odd}}).out, tsv(escaped_tsv, "pass", "OK", pass_detail));
  EXPECT_EQ(batch.run({{"-0"}, odd + '\0'}).out, tsv(escaped_tsv, "pass", "OK", pass_detail));
  EXPECT_EQ(batch.run({{"--format", "json", odd}}).out,
            "{\"dir\":\"" + escaped_json + "\",\"dir_bytes\":\"bDEKbDIJdFxiDWMg6f8icQ==\",\"verdict\":\"pass\","
            "\"code\":\"OK\",\"detail\":\"" + pass_detail + "\"}\n");
  // A NUL inside a line names no file.
  EXPECT_EQ(batch.run({{}, std::string("a\0b\n", 4)}).out,
            tsv("a\\0b", "failure", "NOT_A_DIRECTORY", "le nom contient un octet NUL"));
}

// JSON strings are UTF-8: a UTF-8 name passes as it is, one that is not
// gets a replacement character per bad sequence and its bytes in base64.
TEST(LotInput, JsonNamesAreUtf8) {
  if (lot_test::on_windows()) GTEST_SKIP() << "Windows names of the ANSI code page are not UTF-8 bytes";
  batch_dir batch;
  batch.data_set("caf\xC3\xA9", passing_descriptor);
  batch.data_set("caf\xE9", passing_descriptor);
  const std::string rest = "\"verdict\":\"pass\",\"code\":\"OK\",\"detail\":\"" + pass_detail + "\"}\n";
  EXPECT_EQ(batch.run({{"-q", "--format=json", "caf\xC3\xA9", "caf\xE9"}}).out,
            "{\"dir\":\"caf\xC3\xA9\"," + rest + "{\"dir\":\"caf\xEF\xBF\xBD\",\"dir_bytes\":\"Y2Fm6Q==\"," + rest);
}

// The data-file name is every byte of its line: a tab, a backslash, a NUL,
// a CR in its middle and Latin-1 letters come out escaped.
TEST(LotInput, DetailEscapedLikeTheName) {
  batch_dir batch;
  const std::string name = std::string("a\tb\\c\0d\re\xE9\x01\x7F", 12);
  batch.data_set("d", "\\\\MOLVAN-PESKET\n\\\\FORMAT\n2\n\\\\FICHIERS\nx\n" + name + "\n\\\\FINEND\n");
  EXPECT_EQ(batch.run({{"d"}}).out, tsv("d", "pass", "OK", std::string("a\\tb\\\\c\\0d\\re\xE9\x01\x7F")));
  EXPECT_EQ(batch.run({{"--format=json", "d"}}).out,
            test_support::as_written("{\"dir\":\"d\",\"verdict\":\"pass\",\"code\":\"OK\",\"detail\":\"a\\tb\\\\c\\u0000d\\re"
                                     "\xEF\xBF\xBD\\u0001\\u007F\",\"detail_bytes\":\"YQliXGMAZA1l6QF/\"}\n"));
}

TEST(LotInput, RecordsKeepInputOrderWhateverFinishesFirst) {
  if (lot_test::on_windows()) GTEST_SKIP() << "stand-in checkers are shell scripts";
  batch_dir batch;
  std::string input;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    const std::string dir = "d" + std::to_string(i);
    batch.data_set(dir, passing_descriptor);
    input += dir + "\n";
    expected += tsv(dir, "pass", "OK", pass_detail);
  }
  // Every fourth directory is slow: later ones end first.
  const auto checker = batch.script(
      "checker", "case $(basename \"$PWD\") in *[048]) sleep 0.2;; esac\nexec " + test_support::checker_path().string());
  const auto result = batch.run({{"-j", "6", "--checker", checker.string()}, input});
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exit_status, 0);
}

// Names given as arguments after "--", or that look like options.
TEST(LotInput, DoubleDashEndsTheOptions) {
  batch_dir batch;
  batch.data_set("-q", passing_descriptor);
  EXPECT_EQ(batch.run({{"--", "-q"}}).out, tsv("-q", "pass", "OK", pass_detail));
}

}  // namespace
