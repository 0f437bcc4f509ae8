// Checkers run side by side with one standard error between them, as scripts
// run them (xargs -P, a pipe, a log file opened for appending): each report
// leaves in one write request, so every report arrives whole, never
// interleaved with another run's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/checker_output.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

// As many as a busy script starts at once; through Wine or qemu too, where
// each run's start-up costs the most, all of them together take a second or two.
constexpr int runs = 64;

// Half the runs find no descriptor, half a format code that is a letter: two
// reports of different lengths, so that a mixed one shows.
class concurrent_reports : public testing::Test {
 protected:
  void SetUp() override {
    bad_code_.write(checker_output::descriptor_name, checker_output::descriptor_parts{.code = "Z\n"}.joined());
  }

  // Starts every run with `err_fd` as its standard error and a file of its
  // own as standard output; each waits at a gate until all are started, then
  // all go at once. Gives their ids.
  std::vector<pid_t> start_all(int err_fd) {
    int gate[2];
    EXPECT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < runs; ++i) {
      const pid_t child = fork();
      if (child == 0) exec_checker(i % 2 == 0 ? missing_.path() : bad_code_.path(), output(i), err_fd, gate);
      EXPECT_GT(child, 0);
      children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // opens the gate
    return children;
  }

  std::filesystem::path output(int run) const { return outputs_.path() / std::to_string(run); }

  static void exec_checker(const std::filesystem::path& dir, const std::filesystem::path& out, int err_fd,
                           const int gate[2]) {
    ::close(gate[1]);
    char byte = 0;
    if (read(gate[0], &byte, 1) != 0 || chdir(dir.c_str()) != 0) _exit(125);
    const int null = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || out_fd < 0 || dup2(null, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(125);
    test_support::exec_program(test_support::checker_path(), {});
  }

  static void expect_each_ended_with_status_1(const std::vector<pid_t>& children) {
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    }
  }

  // Every run wrote its start banner: the checker itself began. Under Wine a
  // process started among many at once may, rarely, never begin (Wine's own
  // start-up gives up, silently); that round proves nothing either way.
  bool each_began() const {
    const std::string banner = test_support::as_written(checker_output::start_banner);
    for (int i = 0; i < runs; ++i) {
      if (!test_support::read_file(output(i)).starts_with(banner)) return false;
    }
    return true;
  }

  // The text must be the reports one after another, each whole; when every
  // run began, half of each kind.
  void expect_whole_reports(std::string_view text, bool each_began) const {
    int missing = 0;
    int bad_code = 0;
    while (!text.empty()) {
      if (text.starts_with(missing_report_)) {
        ++missing;
        text.remove_prefix(missing_report_.size());
      } else if (text.starts_with(bad_code_report_)) {
        ++bad_code;
        text.remove_prefix(bad_code_report_.size());
      } else {
        FAIL() << "not a whole report here: " << testing::PrintToString(std::string(text.substr(0, 200)));
      }
    }
    if (!each_began) return;
    EXPECT_EQ(missing, runs / 2);
    EXPECT_EQ(bad_code, runs / 2);
  }

  // As the build under test writes them: on Windows, CR LF included in the
  // one request.
  const std::string missing_report_ = test_support::as_written(checker_output::report(checker_output::name_error, "s-fileio:889"));
  const std::string bad_code_report_ = test_support::as_written(checker_output::report(checker_output::data_error, checker_output::instance_message));
  test_support::temp_dir missing_;  // no descriptor
  test_support::temp_dir bad_code_;
  test_support::temp_dir outputs_;  // each run's standard output
};

// A round in which a run never began is made again, a few times at most; a
// report in pieces fails at once, in whatever round it shows.
constexpr int rounds = 3;

TEST_F(concurrent_reports, sharing_one_pipe_arrive_whole) {
  for (int round = 1; round <= rounds; ++round) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const std::vector<pid_t> children = start_all(err[1]);
    ::close(err[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(err[0]);
    expect_each_ended_with_status_1(children);
    const bool began = each_began() || round == rounds;
    expect_whole_reports(text, began);
    if (began) return;
  }
}

TEST_F(concurrent_reports, sharing_one_file_opened_for_appending_arrive_whole) {
  test_support::temp_dir dir;
  const auto log = dir.path() / "shared.log";
  for (int round = 1; round <= rounds; ++round) {
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    ASSERT_GE(err, 0);
    const std::vector<pid_t> children = start_all(err);
    ::close(err);
    expect_each_ended_with_status_1(children);
    const bool began = each_began() || round == rounds;
    expect_whole_reports(test_support::read_file(log), began);
    if (began) return;
  }
}

}  // namespace
