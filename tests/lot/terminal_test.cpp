// On a terminal, standard error shows the progress line, redrawn in place,
// and the summary; -q keeps it silent there too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;

// Runs the companion in `dir` with standard error on a new terminal and
// standard output on /dev/null or the same terminal; gives what the terminal showed.
std::string on_terminal(const batch_dir& dir, std::vector<std::string> args, bool records_too = false) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  const std::string slave_name = ptsname(master);
  const std::string program = lot_test::lot_path().string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int slave = open(slave_name.c_str(), O_RDWR);
    const int null = open("/dev/null", O_RDWR);
    if (slave < 0 || null < 0 || dup2(null, 0) < 0 || dup2(records_too ? slave : null, 1) < 0 || dup2(slave, 2) < 0) _exit(125);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  for (;;) {
    pollfd polled{master, POLLIN, 0};
    if (poll(&polled, 1, 500) <= 0) {
      if (waitpid(child, nullptr, WNOHANG) == child) break;
      continue;
    }
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // the terminal closes with its last writer
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  waitpid(child, nullptr, 0);
  close(master);
  return shown;
}

TEST(LotTerminal, ProgressLineThenSummary) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  batch_dir batch;
  batch.data_set("a", lot_test::passing_descriptor);
  batch.data_set("b", "x\n");
  const std::string shown = on_terminal(batch, {"-j", "1", "a", "b", "a"});
  // Drawn from the start of the line, then blanked before the summary.
  const std::size_t line = shown.find(" repertoires");
  ASSERT_NE(line, std::string::npos) << shown;
  const std::size_t start = shown.rfind('\r', line);
  ASSERT_NE(start, std::string::npos) << shown;
  const std::string count = shown.substr(start + 1, line - start - 1);
  EXPECT_TRUE(count == "0" || count == "1" || count == "2" || count.ends_with(" / 3")) << count;
  const std::size_t summary = shown.find("\rvx_h308d2e5-lot : 3 repertoires en ");
  ASSERT_NE(summary, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(summary - 2, 2), "  ") << "the progress line blanked first";
  EXPECT_NE(shown.find(" s : 2 pass, 1 reject, 0 failure\r\n", summary), std::string::npos) << shown;
  EXPECT_EQ(on_terminal(batch, {"-q", "a", "b"}), "");
  // Records on the terminal as well: no line is redrawn over them.
  const std::string with_records = on_terminal(batch, {"a", "b"}, true);
  for (std::size_t cr = with_records.find('\r'); cr != std::string::npos; cr = with_records.find('\r', cr + 1)) {
    EXPECT_EQ(with_records[cr + 1], '\n') << with_records;
  }
  EXPECT_NE(with_records.find("a\tpass\tOK\treleve_2026_03.dat\r\n"), std::string::npos) << with_records;
}

// The names' count is known from the start when they are arguments or come
// from a list file: the first line drawn shows it.
TEST(LotTerminal, TotalFromTheStartForArgumentsAndListFiles) {
  if (lot_test::on_windows()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  batch_dir batch;
  batch.data_set("a", lot_test::passing_descriptor);
  batch.write_file("list", "a\na\na\n");
  batch.write_file("list0", std::string("a\0a\0a", 5));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a", "a", "a"}, {"-a", "list"}, {"-0", "-a", "list0"}}) {
    const std::string shown = on_terminal(batch, args);
    EXPECT_NE(shown.find("\r0 / 3 repertoires"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rvx_h308d2e5-lot : 3 repertoires en "), std::string::npos) << shown;
  }
}

}  // namespace
