// The check run end to end: one descriptor each, every byte of both streams and the status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/checker_output.h"
#include "tests/support/expect_outcome.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/traced.h"
#include "tests/support/temp_dir.h"

namespace {

using checker_output::descriptor_parts;
using checker_output::with_cr_lf;

struct check_run_case {
  std::string name;
  std::optional<std::string> descriptor;  // no file at all when empty
  std::string out;
  std::string err;
  int status;
  // The Windows build reads the descriptor through msvcrt's text-mode
  // stream, which hands it each CR LF as one LF and ends the file at the
  // first Ctrl-Z (0x1A), every other byte (a lone CR, NUL, 0x80 to 0xFF)
  // unchanged. Where the program's outcome on those bytes is another, it is
  // given here; the CR LF of the build's output is as_written's.
  std::optional<checker_output::outcome> on_windows;
  // A descriptor read from a named pipe gets no read after a line mark (the
  // guide's "Odd descriptors"): a form feed right after a line feed is not
  // taken with it, and so starts the next line, or is a character where the
  // field reader looks for the format code. Where that changes the outcome,
  // the pipe's is given here.
  std::optional<checker_output::outcome> through_pipe;
};

// A failing case is shown by its name, not by its bytes.
void PrintTo(const check_run_case& c, std::ostream* os) { *os << c.name; }

checker_output::outcome passing(std::string_view data_file_name) { return {checker_output::passed(data_file_name), "", 0}; }
checker_output::outcome failing(std::string_view error_line) { return {checker_output::failed(error_line), "", 0}; }

// An unhandled failure: the start banner alone, the report, status 1.
checker_output::outcome raising(std::string_view kind, std::string_view message) {
  return {checker_output::start_banner, checker_output::report(kind, message), 1};
}

check_run_case with(std::string name, std::optional<std::string> descriptor, checker_output::outcome expected) {
  return {std::move(name), std::move(descriptor), std::move(expected.out), std::move(expected.err), expected.status,
          std::nullopt, std::nullopt};
}

check_run_case passes(std::string name, std::string descriptor, std::string data_file_name) {
  return with(std::move(name), std::move(descriptor), passing(data_file_name));
}

check_run_case fails(std::string name, std::string descriptor, const std::string& error_line) {
  return with(std::move(name), std::move(descriptor), failing(error_line));
}

check_run_case raises(std::string name, std::optional<std::string> descriptor, const std::string& kind,
                      const std::string& message) {
  return with(std::move(name), std::move(descriptor), raising(kind, message));
}

// A case whose descriptor the Windows build's text-mode stream reads otherwise, to another outcome.
check_run_case on_windows(check_run_case c, checker_output::outcome windows) {
  c.on_windows = std::move(windows);
  return c;
}

// A case whose descriptor, read from a named pipe, has another outcome.
check_run_case through_pipe(check_run_case c, checker_output::outcome pipe) {
  c.through_pipe = std::move(pipe);
  return c;
}

std::string high_bytes(int first, int last) {
  std::string bytes;
  for (int b = first; b <= last; ++b) bytes += static_cast<char>(b);
  return bytes;
}

const std::string keywords_and_format = "\\\\MOLVAN-PESKET\n\\\\FORMAT\n";
const std::string name_79(79, 'n');
const std::string name_80(80, 'n');

std::vector<check_run_case> outcome_cases() {
  return {
      passes("all_checks_pass_with_lf", descriptor_parts{}.joined(), "releve.dat"),
      passes("all_checks_pass_with_cr_lf", with_cr_lf(descriptor_parts{}.joined()), "releve.dat"),
      passes("sample_descriptor_in_examples", test_support::read_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt"),
             "releve_2026_03.dat"),

      // Each check failing, with the error line that names it.
      fails("check_1_fails_on_other_keyword", descriptor_parts{.molvan = "\\\\MOLVAN-PESKEX\n"}.joined(),
            checker_output::erreur_1),
      fails("check_2_fails_on_other_keyword", descriptor_parts{.format = "\\\\FORMATS\n"}.joined(), checker_output::erreur_2),
      fails("check_3_fails_on_code_3", descriptor_parts{.code = "3\n"}.joined(), checker_output::erreur_3),
      fails("check_4_fails_on_other_keyword", descriptor_parts{.fichiers = "\\\\FICHIER\n"}.joined(),
            checker_output::erreur_4_fichiers),
      fails("check_5_fails_with_number_4", descriptor_parts{.finend = "\\\\FINEND \n"}.joined(),
            checker_output::erreur_4_finend),

      // Check 1: exact length, exact bytes, no folding of case.
      fails("check_1_fails_on_trailing_blank", descriptor_parts{.molvan = "\\\\MOLVAN-PESKET \n"}.joined(),
            checker_output::erreur_1),
      fails("check_1_fails_on_leading_tab", descriptor_parts{.molvan = "\t\\\\MOLVAN-PESKET\n"}.joined(),
            checker_output::erreur_1),
      fails("check_1_fails_on_lower_case", descriptor_parts{.molvan = "\\\\molvan-pesket\n"}.joined(),
            checker_output::erreur_1),
      fails("check_1_fails_on_one_backslash", descriptor_parts{.molvan = "\\MOLVAN-PESKET\n"}.joined(),
            checker_output::erreur_1),
      fails("check_1_fails_after_byte_order_mark",
            descriptor_parts{.molvan = "\xEF\xBB\xBF\\\\MOLVAN-PESKET\n"}.joined(), checker_output::erreur_1),

      // The format code field ends before the first character that cannot continue it.
      passes("code_02_passes", descriptor_parts{.code = "02\n"}.joined(), "releve.dat"),
      passes("code_plus_2_passes", descriptor_parts{.code = "+2\n"}.joined(), "releve.dat"),
      passes("code_indented_by_blanks_passes", descriptor_parts{.code = "   2\n"}.joined(), "releve.dat"),
      passes("code_indented_by_tab_passes", descriptor_parts{.code = "\t2\n"}.joined(), "releve.dat"),
      passes("code_then_text_passes", descriptor_parts{.code = "2 suite\n"}.joined(), "releve.dat"),
      passes("code_2_point_5_passes", descriptor_parts{.code = "2.5\n"}.joined(), "releve.dat"),
      passes("code_based_16_passes", descriptor_parts{.code = "16#2#\n"}.joined(), "releve.dat"),
      passes("code_with_exponent_0_passes", descriptor_parts{.code = "2E0\n"}.joined(), "releve.dat"),
      passes("code_after_254_zeros_passes", descriptor_parts{.code = std::string(254, '0') + "2\n"}.joined(),
             "releve.dat"),
      fails("code_minus_2_fails_check_3", descriptor_parts{.code = "-2\n"}.joined(), checker_output::erreur_3),
      fails("code_20_fails_check_3", descriptor_parts{.code = "20\n"}.joined(), checker_output::erreur_3),
      passes("empty_lines_before_code_are_skipped", descriptor_parts{.code = "\n\n  2\n"}.joined(), "releve.dat"),

      // Format codes that no value can be read from.
      raises("code_starting_with_letter", descriptor_parts{.code = "x2\n"}.joined(), checker_output::data_error,
             checker_output::instance_message),
      raises("code_past_the_32_bit_range", descriptor_parts{.code = "2147483648\n"}.joined(), checker_output::data_error,
             checker_output::instance_message),
      raises("code_that_wraps_to_2_modulo_2_to_32", descriptor_parts{.code = "4294967298\n"}.joined(),
             checker_output::data_error, checker_output::instance_message),
      raises("code_with_unusable_exponent", descriptor_parts{.code = "2E\n"}.joined(), checker_output::data_error,
             "a-tigeau:61"),
      raises("code_after_255_zeros_overfills_field", descriptor_parts{.code = std::string(255, '0') + "2\n"}.joined(),
             checker_output::data_error, "a-tigeau:438"),

      // The descriptor ending too early.
      raises("empty_file", "", checker_output::end_error, "a-textio:617"),
      raises("missing_file", std::nullopt, checker_output::name_error, "s-fileio:889"),
      raises("file_ends_after_first_line", "\\\\MOLVAN-PESKET\n", checker_output::end_error, "a-textio:617"),
      raises("file_ends_before_code", keywords_and_format, checker_output::end_error, "a-textio:396"),
      through_pipe(raises("file_ends_in_blanks_and_marks_before_code", keywords_and_format + " \n\t\n\f\n",
                          checker_output::end_error, "a-textio:396"),
                   raising(checker_output::data_error, checker_output::instance_message)),
      raises("file_ends_right_after_code_2", keywords_and_format + "2", checker_output::end_error, "a-textio:617"),
      raises("file_ends_right_after_code_3_before_check_3", keywords_and_format + "3", checker_output::end_error,
             "a-textio:617"),
      raises("file_ends_after_name_line", descriptor_parts{.finend = ""}.joined(), checker_output::end_error, "a-textio:617"),

      // The data-file name line.
      passes("line_after_fichiers_may_be_empty", descriptor_parts{.any = "\n"}.joined(), "releve.dat"),
      passes("empty_name_line", descriptor_parts{.name = "\n"}.joined(), ""),
      passes("trailing_blanks_kept_in_name", descriptor_parts{.name = "releve.dat  \n"}.joined(), "releve.dat  "),
      on_windows(passes("only_one_carriage_return_dropped_from_name",
                        descriptor_parts{.name = "releve.dat \r\r\n"}.joined(), "releve.dat \r"),
                 passing("releve.dat ")),
      passes("name_of_79_written_whole", descriptor_parts{.name = name_79 + "\n"}.joined(), name_79),
      fails("name_of_exactly_80_fails_check_5", descriptor_parts{.name = name_80 + "\n"}.joined(),
            checker_output::erreur_4_finend),
      passes("name_line_whose_rest_is_finend",
             descriptor_parts{.name = name_80 + "\\\\FINEND\n", .finend = ""}.joined(), name_80),
      fails("name_line_whose_rest_is_not_finend", descriptor_parts{.name = name_80 + "x\n"}.joined(),
            checker_output::erreur_4_finend),
      passes("name_with_nul_and_ff_bytes", descriptor_parts{.name = std::string("a\0b\xff" "c\n", 6)}.joined(),
             std::string("a\0b\xff" "c", 5)),

      // A carriage return that fills the buffer leaves the line mark for the next read.
      passes("cr_at_position_79_of_name_line_dropped",
             descriptor_parts{.name = std::string(78, 'n') + "\r\n"}.joined(), std::string(78, 'n')),
      on_windows(fails("cr_at_position_80_of_name_line", descriptor_parts{.name = name_79 + "\r\n"}.joined(),
                       checker_output::erreur_4_finend),
                 passing(name_79)),
      passes("cr_at_position_254_of_ignored_line", descriptor_parts{.any = std::string(253, 'a') + "\r\n"}.joined(),
             "releve.dat"),
      on_windows(fails("cr_at_position_255_of_ignored_line",
                       descriptor_parts{.any = std::string(254, 'a') + "\r\n"}.joined(), checker_output::erreur_4_finend),
                 passing("releve.dat")),
      passes("cr_at_position_254_of_code_line_rest",
             descriptor_parts{.code = "2" + std::string(253, '.') + "\r\n"}.joined(), "releve.dat"),
      on_windows(fails("cr_at_position_255_of_code_line_rest",
                       descriptor_parts{.code = "2" + std::string(254, '.') + "\r\n"}.joined(), checker_output::erreur_4_fichiers),
                 passing("releve.dat")),

      // What follows the end keyword.
      passes("lines_after_finend_ignored",
             descriptor_parts{.finend = std::string("\\\\FINEND\nreste\n\\\\MOLVAN\n\0\xff", 26)}.joined(),
             "releve.dat"),
      passes("last_finend_without_line_mark", descriptor_parts{.finend = "\\\\FINEND"}.joined(), "releve.dat"),
      passes("last_finend_ended_by_cr_alone", descriptor_parts{.finend = "\\\\FINEND\r"}.joined(), "releve.dat"),

      // Page marks in a regular file: one right after a line mark goes with it.
      through_pipe(passes("page_mark_after_line_mark", descriptor_parts{.molvan = "\\\\MOLVAN-PESKET\n\f"}.joined(),
                          "releve.dat"),
                   failing(checker_output::erreur_2)),
      through_pipe(passes("page_mark_after_name_line_mark", descriptor_parts{.name = "releve.dat\n\f"}.joined(),
                          "releve.dat"),
                   failing(checker_output::erreur_4_finend)),
      fails("second_page_mark_starts_next_line", descriptor_parts{.molvan = "\\\\MOLVAN-PESKET\n\f\f"}.joined(),
            checker_output::erreur_2),
      fails("page_mark_inside_keyword_line", descriptor_parts{.format = "\\\\FORMAT\f\n"}.joined(), checker_output::erreur_2),
      through_pipe(passes("page_marks_before_code_skipped", descriptor_parts{.code = "\n\f\n2\n"}.joined(), "releve.dat"),
                   raising(checker_output::data_error, checker_output::instance_message)),
      through_pipe(passes("page_mark_right_before_code", descriptor_parts{.code = "\n\f2\n"}.joined(), "releve.dat"),
                   raising(checker_output::data_error, checker_output::instance_message)),

      // Bytes that a text-mode stream reads otherwise, or as they are.
      passes("lone_cr_inside_name_kept", descriptor_parts{.name = "rel\reve.dat\n"}.joined(), "rel\reve.dat"),
      passes("bytes_0x80_to_0xce_in_name", descriptor_parts{.name = high_bytes(0x80, 0xce) + "\n"}.joined(),
             high_bytes(0x80, 0xce)),
      passes("bytes_0x80_to_0xff_in_ignored_line", descriptor_parts{.any = high_bytes(0x80, 0xff) + "\n"}.joined(),
             "releve.dat"),
      // 2100 empty lines ended by CR LF: one pair straddles the stream's
      // 4096-byte buffer. A CR is no blank, so no field starts with it.
      on_windows(raises("cr_lf_empty_lines_before_code",
                        descriptor_parts{.code = [] {
                                           std::string code;
                                           for (int i = 0; i < 2100; ++i) code += "\r\n";
                                           return code + "2\r\n";
                                         }()}.joined(),
                        checker_output::data_error, checker_output::instance_message),
                 passing("releve.dat")),
      passes("ctrl_z_after_finend_line", descriptor_parts{.finend = "\\\\FINEND\n\x1a" "reste\n"}.joined(),
             "releve.dat"),
      on_windows(fails("ctrl_z_right_after_finend", descriptor_parts{.finend = "\\\\FINEND\x1a"}.joined(),
                       checker_output::erreur_4_finend),
                 passing("releve.dat")),
      on_windows(passes("ctrl_z_inside_name_line", descriptor_parts{.name = "rel\x1a" "eve.dat\n"}.joined(),
                        "rel\x1a" "eve.dat"),
                 raising(checker_output::end_error, "a-textio:617")),
      on_windows(raises("ctrl_z_before_code", descriptor_parts{.code = "\x1a" "2\n"}.joined(), checker_output::data_error,
                        checker_output::instance_message),
                 raising(checker_output::end_error, "a-textio:396")),
      on_windows(fails("ctrl_z_first", "\x1a" + descriptor_parts{}.joined(), checker_output::erreur_1),
                 raising(checker_output::end_error, "a-textio:617")),
  };
}

class check_run : public testing::TestWithParam<check_run_case> {};

checker_output::outcome expected_outcome(const check_run_case& c, bool pipe) {
  if (test_support::target() == test_support::target_system::windows && c.on_windows) return *c.on_windows;
  if (pipe && c.through_pipe) return *c.through_pipe;
  return {c.out, c.err, c.status};
}

TEST_P(check_run, writes_exact_outcome) {
  const check_run_case& c = GetParam();
  test_support::temp_dir dir;
  if (c.descriptor) dir.write(checker_output::descriptor_name, *c.descriptor);
  const auto result = test_support::run_program(test_support::checker_path(), {.cwd = dir.path()});
  checker_output::expect_outcome(result, expected_outcome(c, false));
}

// The same descriptors, each fed through a named pipe by a child process.
class check_run_through_pipe : public check_run {};

TEST_P(check_run_through_pipe, writes_exact_outcome) {
  const check_run_case& c = GetParam();
  test_support::temp_dir dir;
  const std::filesystem::path fifo = dir.path() / checker_output::descriptor_name;
  test_support::make_fifo(fifo);
  test_support::fifo_writer writer(fifo, *c.descriptor);
  const auto result = test_support::run_program(test_support::checker_path(), {.cwd = dir.path()});
  EXPECT_TRUE(writer.finish()) << "the checker did not read the whole descriptor";
  checker_output::expect_outcome(result, expected_outcome(c, true));
}

// The side channel off: VX_H308D2E5_WHERE_FD set to what names no open
// descriptor (or handle) leaves every byte and the status as they are.
const std::vector<std::string> closed_channels = {"", "x3", "2147483644", "-3", "99999999999", "3 "};

const std::string& closed_channel_for(const check_run_case& c) {
  return closed_channels[std::hash<std::string>{}(c.name) % closed_channels.size()];
}

class check_run_channel_off : public check_run {};

TEST_P(check_run_channel_off, writes_exact_outcome) {
  const check_run_case& c = GetParam();
  test_support::temp_dir dir;
  if (c.descriptor) dir.write(checker_output::descriptor_name, *c.descriptor);
  const auto result = test_support::run_program(
      test_support::checker_path(), {.cwd = dir.path(), .env = {{"VX_H308D2E5_WHERE_FD", closed_channel_for(c)}}});
  checker_output::expect_outcome(result, expected_outcome(c, false));
}

// The system calls that a run makes on the standard streams, in full (their
// bytes too), and whether it asked about the descriptor named.
struct traced_calls {
  std::vector<std::string> on_standard_streams;
  bool looked_at_channel = false;
};

traced_calls calls_of(const std::string& trace) {
  traced_calls calls;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find('(');
    if (open == std::string::npos || line.starts_with("execve(")) continue;
    const std::string first = line.substr(open + 1, 2);
    if (first == "0," || first == "1," || first == "2," || first == "0)" || first == "1)" || first == "2)") {
      calls.on_standard_streams.push_back(line);
    }
    if (line.starts_with("fcntl(2147483644,")) calls.looked_at_channel = true;
  }
  return calls;
}

traced_calls traced_run(const std::filesystem::path& dir, std::optional<std::string> channel) {
  const std::filesystem::path trace = dir / "trace.txt";
  const auto result = test_support::run_program(
      "/usr/bin/strace", {.cwd = dir,
                          .env = {{"VX_H308D2E5_WHERE_FD", channel}},
                          .args = {"-qq", "-s", "4096", "-o", trace.string(), test_support::checker_path().string()}});
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 1) << result.err;
  return calls_of(test_support::read_file(trace));
}

class check_run_channel_off_calls : public check_run {};

TEST_P(check_run_channel_off_calls, are_the_calls_of_a_run_without_it) {
  if (const char* why = test_support::why_not_traced()) GTEST_SKIP() << why;
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/strace")) << "tests/ci/setup.sh installs strace";
  const check_run_case& c = GetParam();
  test_support::temp_dir dir;
  if (c.descriptor) dir.write(checker_output::descriptor_name, *c.descriptor);
  const traced_calls unset = traced_run(dir.path(), std::nullopt);
  const traced_calls closed = traced_run(dir.path(), "2147483644");
  ASSERT_FALSE(unset.on_standard_streams.empty());
  // The one look at whether the descriptor is open, on no standard stream.
  EXPECT_FALSE(unset.looked_at_channel);
  EXPECT_TRUE(closed.looked_at_channel);
  EXPECT_EQ(closed.on_standard_streams, unset.on_standard_streams);
}

std::string case_name(const testing::TestParamInfo<check_run_case>& run) { return run.param.name; }

std::vector<check_run_case> cases_with_a_descriptor() {
  std::vector<check_run_case> cases = outcome_cases();
  std::erase_if(cases, [](const check_run_case& c) { return !c.descriptor; });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(descriptors, check_run, testing::ValuesIn(outcome_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(descriptors, check_run_channel_off, testing::ValuesIn(outcome_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(descriptors, check_run_channel_off_calls, testing::ValuesIn(outcome_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(descriptors, check_run_through_pipe, testing::ValuesIn(cases_with_a_descriptor()),
                         case_name);

}  // namespace
