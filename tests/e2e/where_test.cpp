// The side channel's record: read, line, column, page and text as an independent reading of the descriptor expects them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "json/where_record.h"
#include "tests/support/checker_output.h"
#include "tests/fuzz/reference_reading.h"
#include "tests/support/printable.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/where_record.h"

namespace {

using checker_output::descriptor_parts;
using checker_output::with_cr_lf;
using test_support::printable;

constexpr const char* record_file = "where.json";
constexpr const char* channel_variable = "VX_H308D2E5_WHERE_FD";

// What each read is for, as the record names it (0: the opening).
constexpr std::array<const char*, 9> check_words = {"ouverture", "molvan_pesket", "format", "code_format",
                                                    "reste_ligne", "fichiers", "ligne_libre", "nom_fichier",
                                                    "finend"};

struct where_case {
  std::string name;
  std::string descriptor;
};

void PrintTo(const where_case& c, std::ostream* os) { *os << c.name << " " << printable(c.descriptor); }

// The descriptor as the build's stream hands it out: the Windows build reads
// it in text mode, each CR LF as LF and the file ending at a Ctrl-Z; the
// record's columns count what that stream gives, not the file's bytes.
std::string as_the_stream_reads(const std::string& bytes) {
  if (test_support::target() != test_support::target_system::windows) return bytes;
  std::string seen;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1a') break;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    seen += bytes[i];
  }
  return seen;
}

// A run of the checker with the side channel open: what it wrote there.
struct channel_run {
  test_support::run_result result;
  std::string record;
};

channel_run run_with_channel(const test_support::temp_dir& dir) {
  test_support::run_options options{.cwd = dir.path()};
  std::filesystem::path program = test_support::checker_path();
  if (test_support::target() == test_support::target_system::windows) {
    // A Windows parent gives the checker an inherited handle and its value.
    options.args = {record_file, program.string()};
    program = test_support::program_path("VX_WHERE_LAUNCHER", "");
  } else {
    options.fd3_path = dir.path() / record_file;
    options.env = {{channel_variable, "3"}};
  }
  channel_run run{test_support::run_program(program, options), ""};
  EXPECT_FALSE(run.result.timed_out);
  EXPECT_EQ(run.result.signal, 0);
  run.record = test_support::read_file(dir.path() / record_file);
  return run;
}

// The record's fields against the reference reading of the same bytes.
void expect_record(const std::string& record, const fuzz_reference::run_reading& ref, const std::string& out) {
  const auto keys = test_support::parse_flat_object(record);
  ASSERT_TRUE(keys) << "not one JSON object on one line: " << printable(record);
  const auto& k = *keys;
  const auto has = [&](std::string_view name) { return k.count(std::string(name)) != 0; };
  const auto number = [&](std::string_view name) { return has(name) ? k.at(std::string(name)).number : -1; };
  const auto text = [&](std::string_view name) {
    return has(name) ? k.at(std::string(name)).text : std::string("(absent)");
  };
  namespace key = json::where_key;
  const fuzz_reference::where_reading& w = ref.where;
  EXPECT_EQ(number(key::read), w.read);
  EXPECT_EQ(text(key::check), check_words[static_cast<std::size_t>(w.read)]);
  EXPECT_EQ(number(key::line), w.at.line);
  EXPECT_EQ(number(key::column), w.at.col);
  EXPECT_EQ(number(key::page), w.at.page);
  // The exact bytes: base64 beside the text when they are not valid UTF-8.
  const std::string bytes =
      has(key::text_bytes) ? test_support::from_base64(text(key::text_bytes)).value_or("(bad)") : text(key::text);
  EXPECT_EQ(printable(bytes), printable(w.text));
  const bool passed = out.ends_with(checker_output::end_banner);
  const char* outcome = ref.kind != nullptr ? "failure" : passed ? "pass" : "reject";
  EXPECT_EQ(text(key::outcome), outcome);
  if (ref.kind != nullptr) {
    EXPECT_EQ(text(key::kind), ref.kind->full_name);
    EXPECT_EQ(text(key::message), std::string(ref.message));
  } else {
    EXPECT_FALSE(has(key::kind) || has(key::message));
  }
}

// Runs the descriptor with the channel off and on: the same bytes and status
// both ways, the output the reference expects, the record it expects.
void check_descriptor(const std::string& descriptor) {
  test_support::temp_dir dir;
  dir.write(checker_output::descriptor_name, descriptor);
  const auto off = test_support::run_program(test_support::checker_path(), {.cwd = dir.path()});
  const channel_run on = run_with_channel(dir);
  EXPECT_EQ(on.result.out, off.out);
  EXPECT_EQ(on.result.err, off.err);
  EXPECT_EQ(on.result.exit_status, off.exit_status);
  const fuzz_reference::run_reading ref = fuzz_reference::read_descriptor(as_the_stream_reads(descriptor));
  EXPECT_EQ(off.out, test_support::as_written(ref.output));
  expect_record(on.record, ref, ref.output);
}

const std::string keywords = "\\\\MOLVAN-PESKET\n\\\\FORMAT\n";

std::vector<where_case> where_cases() {
  return {
      {"pass", descriptor_parts{}.joined()},
      {"pass_cr_lf", with_cr_lf(descriptor_parts{}.joined())},
      {"pass_name_after_page_mark", descriptor_parts{.any = "libre\n\f"}.joined()},
      {"pass_code_indented_on_a_later_line", descriptor_parts{.code = "\n\n \t 2 suite\n"}.joined()},
      // Each check, and the traps behind them.
      {"check_1_byte_order_mark", descriptor_parts{.molvan = "\xEF\xBB\xBF\\\\MOLVAN-PESKET\n"}.joined()},
      {"check_1_lower_case", descriptor_parts{.molvan = "\\\\molvan-pesket\n"}.joined()},
      {"check_1_one_backslash", descriptor_parts{.molvan = "\\MOLVAN-PESKET\n"}.joined()},
      {"check_1_invalid_utf8", descriptor_parts{.molvan = "\\\\MOLVAN\xff\xc3-PESKET\n"}.joined()},
      {"check_2_blank_after_keyword", descriptor_parts{.format = "\\\\FORMAT \n"}.joined()},
      {"check_2_two_carriage_returns", descriptor_parts{.format = "\\\\FORMAT\r\r\n"}.joined()},
      {"check_2_after_long_first_line", descriptor_parts{.molvan = std::string(300, 'm') + "\n"}.joined()},
      {"check_3_code_3_indented", descriptor_parts{.code = "\n   3\n"}.joined()},
      {"check_3_code_then_text", descriptor_parts{.code = "\t-2 x\n"}.joined()},
      {"check_3_code_after_page_mark", descriptor_parts{.code = "\n\f  20\n"}.joined()},
      {"check_4_code_2_on_the_wrong_line", descriptor_parts{.code = "2\n2.\n"}.joined()},
      {"check_4_tab_before_keyword", descriptor_parts{.fichiers = "\t\\\\FICHIERS\n"}.joined()},
      {"check_4_rest_of_long_code_line", descriptor_parts{.code = "2" + std::string(260, '.') + "\n"}.joined()},
      {"check_5_name_of_80_bytes", descriptor_parts{.name = std::string(80, 'n') + "\n"}.joined()},
      {"check_5_missing_finend", descriptor_parts{.finend = "\\\\FIN\n"}.joined()},
      {"check_5_cr_lf", with_cr_lf(descriptor_parts{.finend = "\\\\FINEND \n"}.joined())},
      // The failures that leave the check.
      {"end_error_empty_file", ""},
      {"end_error_at_each_line", keywords},
      {"end_error_in_blanks_before_code", keywords + " \n\t\n "},
      {"end_error_after_code", keywords + "2"},
      {"end_error_after_name", descriptor_parts{.finend = ""}.joined()},
      {"end_error_after_a_line_without_mark", descriptor_parts{.any = "libre", .name = "", .finend = ""}.joined()},
      {"end_error_cr_lf_after_fichiers", with_cr_lf(keywords + "2\n\\\\FICHIERS\n")},
      {"data_error_letter", descriptor_parts{.code = "  x2\n"}.joined()},
      {"data_error_range", descriptor_parts{.code = "\n2147483648\n"}.joined()},
      {"data_error_exponent", descriptor_parts{.code = " 2E\n"}.joined()},
      {"data_error_field_overfilled", descriptor_parts{.code = std::string(300, '0') + "2\n"}.joined()},
  };
}

class where_record : public testing::TestWithParam<where_case> {};

TEST_P(where_record, says_where_the_check_stopped) { check_descriptor(GetParam().descriptor); }

INSTANTIATE_TEST_SUITE_P(descriptors, where_record, testing::ValuesIn(where_cases()),
                         [](const testing::TestParamInfo<where_case>& c) { return c.param.name; });

TEST(where_record_missing_file, names_the_opening_with_no_position) {
  test_support::temp_dir dir;
  const channel_run on = run_with_channel(dir);
  EXPECT_EQ(on.result.err, test_support::as_written(checker_output::report(checker_output::name_error, "s-fileio:889")));
  EXPECT_EQ(on.record,
            "{\"read\":0,\"check\":\"ouverture\",\"line\":null,\"column\":null,\"page\":null,\"text\":\"\","
            "\"outcome\":\"failure\",\"kind\":\"ADA.IO_EXCEPTIONS.NAME_ERROR\",\"message\":\"s-fileio:889\"}\n");
}

// A side channel that takes no byte (a full device): the run writes and
// ends as it does without one.
TEST(where_record_refused, a_channel_that_takes_nothing_changes_nothing_else) {
  if (test_support::target() == test_support::target_system::windows) GTEST_SKIP() << "a POSIX device";
  test_support::temp_dir dir;
  dir.write("VX_H308D2E1.txt", "\\\\MOLVAN-PESKET\n\\\\format\n");
  test_support::run_options plain{.cwd = dir.path()};
  const auto without = test_support::run_program(test_support::checker_path(), plain);
  test_support::run_options full{.cwd = dir.path()};
  full.fd3_path = "/dev/full";
  full.env = {{channel_variable, "3"}};
  const auto with = test_support::run_program(test_support::checker_path(), full);
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, without.err);
  EXPECT_EQ(with.exit_status, without.exit_status);
  EXPECT_NE(without.out.find("ERREUR 2"), std::string::npos) << without.out;
}

// Descriptors made from the traps and the keywords, at random: a stride of
// them here, VX_WHERE_SWEEP=N for N of them.
std::string random_descriptor(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "\\\\MOLVAN-PESKET", "\\\\FORMAT", "\\\\FICHIERS", "\\\\FINEND", "\\\\format", "\\MOLVAN-PESKET", "2", "3",
      " 2", "\t2", "2.", "+2", "16#2#", "2E0", "x", " ", "\t", "\r", "\f", "\xEF\xBB\xBF", "\xff", "releve.dat",
      std::string(79, 'n'), std::string(80, 'n'), std::string(254, 'a'), "\x1a"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> coin(0, 9);
  descriptor_parts parts;
  std::string* lines[] = {&parts.molvan, &parts.format, &parts.code, &parts.fichiers,
                          &parts.any,    &parts.name,   &parts.finend};
  for (std::string* line : lines) {
    if (coin(random) < 7) continue;  // most lines kept, so that the later checks are reached
    std::string made;
    for (int k = coin(random) % 3; k >= 0; --k) made += pieces[piece(random)];
    *line = made + (coin(random) == 0 ? "" : coin(random) == 1 ? "\r\n" : "\n");
  }
  return parts.joined();
}

TEST(where_record_sweep, random_descriptors_as_the_reference_reads_them) {
  const char* asked = std::getenv("VX_WHERE_SWEEP");
  const int count = asked != nullptr ? std::atoi(asked) : 40;
  std::mt19937 random(24);
  for (int k = 0; k < count; ++k) {
    const std::string descriptor = random_descriptor(random);
    SCOPED_TRACE(printable(descriptor));
    check_descriptor(descriptor);
    if (HasFailure()) break;
  }
}

}  // namespace
