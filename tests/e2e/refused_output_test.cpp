// Standard output and standard error that stop taking the program's bytes:
// a reader that goes away (a broken pipe) and a file-size limit. The signals
// that would report them (SIGPIPE, SIGXFSZ) do not end the program: each
// refused line ends the run with its report and status 1, and exactly the
// bytes taken before arrive.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/checker_output.h"
#include "tests/support/expect_outcome.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using checker_output::descriptor_parts;

const std::string device_error_report = checker_output::report(checker_output::device_error, "s-fileio:1037");

// The runs whose every line is at stake: a passing one and one whose check fails.
struct lines_case {
  const char* name;
  std::string descriptor;
  std::vector<std::string> lines;  // standard output, line by line
};

std::vector<lines_case> lines_cases() {
  return {
      {"passing run", descriptor_parts{}.joined(),
       {checker_output::start_banner, "Nom du fichier = releve.dat\n", checker_output::end_banner}},
      {"run failing check 2", descriptor_parts{.format = "\\\\FORMA\n"}.joined(),
       {checker_output::start_banner, checker_output::erreur_2 + "\n", checker_output::format_non_conforme}},
  };
}

std::string joined(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += lines[i];
  return text;
}

class refused_output : public testing::Test {
 protected:
  void SetUp() override {
    // The Windows build's refused writes are the closed standard output and
    // the full device of special_files_test; a Wine process writing into a
    // shrunk pipe whose reader leaves was seen to wait instead of failing.
    if (test_support::target() == test_support::target_system::windows) {
      GTEST_SKIP() << "pipes that stop taking bytes and file-size limits are tested on POSIX";
    }
  }
  test_support::run_result run(const std::string& descriptor, test_support::run_options options) {
    dir_.write(checker_output::descriptor_name, descriptor);
    options.cwd = dir_.path();
    return test_support::run_program(test_support::checker_path(), options);
  }
  test_support::temp_dir dir_;
};

// The reader of standard output leaves after lines 1 .. k-1: line k is
// refused, the report follows on standard error, which still takes it.
TEST_F(refused_output, broken_pipe_on_standard_output_at_each_line) {
  for (const lines_case& c : lines_cases()) {
    for (std::size_t k = 1; k <= c.lines.size(); ++k) {
      SCOPED_TRACE(testing::Message() << c.name << ", line " << k);
      const std::string taken = joined(c.lines, k - 1);
      const auto r = run(c.descriptor, {.stdout_reader_leaves_after = taken.size()});
      checker_output::expect_outcome(r, {taken, device_error_report, 1});
    }
  }
}

// The report is one write request, of fewer bytes than a pipe takes at once:
// a pipe takes it whole or not at all. The reader gone before it (no room
// left), with room for exactly the report, or with room to spare: nothing
// of it, or all of it, and status 1 either way.
TEST_F(refused_output, broken_pipe_on_standard_error_takes_the_report_whole_or_not_at_all) {
  const std::string report = checker_output::report(checker_output::name_error, "s-fileio:889");
  for (const std::size_t room : {std::size_t{0}, report.size(), report.size() + 100}) {
    SCOPED_TRACE(testing::Message() << room << " bytes of room");
    test_support::temp_dir empty;  // no descriptor
    const auto r = test_support::run_program(test_support::checker_path(),
                                             {.cwd = empty.path(), .stderr_reader_leaves_after = room});
    checker_output::expect_outcome(r, {checker_output::start_banner, room == 0 ? "" : report, 1});
  }
}

// Both readers gone: the refused banner's report is refused as well, or
// taken whole where its pipe still has room for it.
TEST_F(refused_output, broken_pipes_on_both_streams) {
  for (const std::size_t room : {std::size_t{0}, device_error_report.size()}) {
    SCOPED_TRACE(testing::Message() << room << " bytes of room for the report");
    const auto r =
        run(descriptor_parts{}.joined(), {.stdout_reader_leaves_after = 0, .stderr_reader_leaves_after = room});
    checker_output::expect_outcome(r, {"", room == 0 ? "" : device_error_report, 1});
  }
}

// Standard output and standard error share one regular file under a
// file-size limit of L bytes, for every L up to the banner and the whole
// report: the write that passes the limit puts its first bytes in and the
// rest is refused. Cut in the banner, the run reports the refused line, of
// which nothing fits; cut in the report, its first bytes are there and the
// rest is missing, without a second attempt. The status is 1 every time.
TEST_F(refused_output, file_size_limit_cuts_the_report_at_each_byte) {
  const std::string banner = checker_output::start_banner;
  const std::string all = banner + checker_output::report(checker_output::name_error, "s-fileio:889");
  for (std::size_t limit = 0; limit <= all.size(); ++limit) {
    SCOPED_TRACE(testing::Message() << "limit " << limit);
    test_support::temp_dir empty;  // no descriptor
    const auto shared = empty.path() / "out_and_err";
    const auto r = test_support::run_program(
        test_support::checker_path(),
        {.cwd = empty.path(), .shared_output = shared, .limits = {{RLIMIT_FSIZE, static_cast<std::uint64_t>(limit)}}});
    EXPECT_EQ(test_support::read_file(shared), all.substr(0, limit));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

// A run that writes nothing to standard error does not notice its reader gone.
TEST_F(refused_output, broken_pipe_on_standard_error_of_a_run_without_report) {
  const auto r = run(descriptor_parts{}.joined(), {.stderr_reader_leaves_after = 0});
  checker_output::expect_outcome(r, {checker_output::passed("releve.dat"), "", 0});
}

// Standard output is a regular file under a file-size limit of L bytes, for
// every L up to the whole output: the write that passes the limit puts its
// first bytes in and is then refused, so the file holds exactly L bytes and
// the report follows; from the whole output's size on, the run is normal.
TEST_F(refused_output, file_size_limit_cuts_standard_output_at_each_byte) {
  for (const lines_case& c : lines_cases()) {
    const std::string all = joined(c.lines, c.lines.size());
    for (std::size_t limit = 0; limit <= all.size() + 1; ++limit) {
      SCOPED_TRACE(testing::Message() << c.name << ", limit " << limit);
      test_support::temp_dir out_dir;
      const auto out = out_dir.write("out", "");
      const auto r =
          run(c.descriptor, {.stdout_path = out, .limits = {{RLIMIT_FSIZE, static_cast<std::uint64_t>(limit)}}});
      const bool cut = limit < all.size();
      checker_output::expect_outcome(r, {"", cut ? device_error_report : "", cut ? 1 : 0});
      EXPECT_EQ(test_support::read_file(out), all.substr(0, limit));
    }
  }
}

}  // namespace
