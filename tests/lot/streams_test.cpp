// The companion's standard streams as a producer, a consumer and other
// companions meet them: records that leave before more input comes, input
// and output that do not block, a pipe shared by two companions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/lot/lot_fixture.h"

namespace {

using lot_test::batch_dir;
using lot_test::passing_descriptor;
using lot_test::tsv;

// The companion with pipes for its standard input and output (either made
// non-blocking on its side), standard error to /dev/null.
struct live_companion {
  pid_t pid = -1;
  int in = -1;   // what the test writes to
  int out = -1;  // what the test reads
};

// With `refused`, under the launcher that refuses that call.
live_companion start_live(const batch_dir& batch, const std::vector<std::string>& args, bool nonblocking_in,
                          bool nonblocking_out, const char* refused = nullptr) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  if (nonblocking_in) fcntl(in[0], F_SETFL, O_NONBLOCK);
  // A small pipe fills at once, so that the companion meets a full one.
  if (nonblocking_out) {
    fcntl(out[1], F_SETFL, O_NONBLOCK);
    fcntl(out[1], F_SETPIPE_SZ, 4096);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(batch.path().c_str()) != 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) _exit(125);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 2) < 0) _exit(125);
    for (const int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
    if (refused == nullptr) test_support::exec_program(lot_test::lot_path(), args);
    // A sanitizer's leak check at the end makes calls of its own, which the filter may meet.
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1) != 0) _exit(125);
    std::vector<std::string> launched{refused, lot_test::lot_path().string()};
    launched.insert(launched.end(), args.begin(), args.end());
    test_support::exec_program(VX_REFUSING_LAUNCHER_PATH, launched);
  }
  close(in[0]);
  close(out[1]);
  return {pid, in[1], out[0]};
}

// What the companion wrote within `ms` milliseconds, as far as it came.
std::string read_for(int fd, int ms) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
    char bytes[4096];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return got;
    got.append(bytes, static_cast<std::size_t>(n));
  }
}

int finish(live_companion& c) {
  if (c.in >= 0) close(c.in);
  close(c.out);
  int status = 0;
  waitpid(c.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const std::string pass_a = tsv("a", "pass", "OK", "releve_2026_03.dat");
const std::string pass_b = tsv("b", "pass", "OK", "releve_2026_03.dat");

// A slow producer gets each record as soon as it is complete, before it
// sends the next name or closes the list.
TEST(LotStreams, RecordLeavesBeforeTheNextNameArrives) {
  batch_dir batch;
  batch.data_set("a", passing_descriptor);
  batch.data_set("b", passing_descriptor);
  // With two jobs, the first check ends while the companion waits for a name.
  for (const auto& [nonblocking, jobs] : {std::pair{false, "1"}, std::pair{true, "1"}, std::pair{false, "2"}}) {
    SCOPED_TRACE(std::string(nonblocking ? "non-blocking input" : "blocking input") + ", jobs " + jobs);
    live_companion c = start_live(batch, {"-q", "-j", jobs}, nonblocking, false);
    ASSERT_EQ(write(c.in, "a\n", 2), 2);
    std::string got;
    for (int i = 0; i < 100 && got.size() < pass_a.size(); ++i) got += read_for(c.out, 100);
    EXPECT_EQ(got, pass_a);
    ASSERT_EQ(write(c.in, "b\n", 2), 2);
    close(c.in);
    c.in = -1;
    EXPECT_EQ(read_for(c.out, 10000), pass_b);
    EXPECT_EQ(finish(c), 0);
  }
  EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
}

// A non-blocking standard input fed in pieces and a non-blocking standard
// output with a slow reader: every record, in order, and no error.
TEST(LotStreams, NonBlockingStreamsAreWaitedOn) {
  batch_dir batch;
  std::string names;
  std::string expected;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "missing_" + std::to_string(i);
    names += name + "\n";
    expected += tsv(name, "failure", "NOT_A_DIRECTORY", "aucun fichier ou repertoire de ce nom");
  }
  live_companion c = start_live(batch, {"-q"}, true, true);
  std::string got;
  for (std::size_t at = 0; at < names.size(); at += 700) {
    const std::string piece = names.substr(at, 700);
    ASSERT_EQ(write(c.in, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The reader is slow: a little at a time.
    pollfd p{c.out, POLLIN, 0};
    char bytes[512];
    if (poll(&p, 1, 0) > 0) {
      const ssize_t n = read(c.out, bytes, sizeof bytes);
      if (n > 0) got.append(bytes, static_cast<std::size_t>(n));
    }
  }
  close(c.in);
  c.in = -1;
  got += read_for(c.out, 20000);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(finish(c), 2);
}

// Whether the companion comes to wait in ppoll within ten seconds.
bool comes_to_wait(pid_t pid) {
  const std::string ppoll = std::to_string(SYS_ppoll) + " ";
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string call;
    std::getline(in, call);
    if (call.rfind(ppoll, 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A record longer than the pipe, whose reader takes nothing until the
// companion waits: it waits with the record part-written, its list done,
// another record after it or none, and the reader gets them whole. With
// poll refused, so that the companion cannot ask whether standard output
// takes more, the write finds it full.
TEST(LotStreams, ARecordLongerThanThePipeWaitsForItsReader) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX pipes";
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "not through VX_PROGRAM_WRAPPER";
  batch_dir batch;
  const std::string name(6000, 'n');
  const std::string long_record = tsv(name, "failure", "CANNOT_ENTER", "nom trop long");
  const std::string none_record = tsv("none", "failure", "NOT_A_DIRECTORY", "aucun fichier ou repertoire de ce nom");
  const struct {
    const char* refused;
    std::vector<std::string> names;
    std::string out;
  } rows[] = {
      {nullptr, {name}, long_record},
      {nullptr, {name, "none"}, long_record + none_record},
#ifdef SYS_poll
      {"poll", {name}, long_record},
#endif
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.refused == nullptr ? "poll answered" : "poll refused") + ", names " +
                 std::to_string(row.names.size()));
    std::vector<std::string> args{"-q"};
    args.insert(args.end(), row.names.begin(), row.names.end());
    live_companion c = start_live(batch, args, false, true, row.refused);
    ASSERT_TRUE(comes_to_wait(c.pid)) << "the companion never waited for its output";
    int held = 0;
    EXPECT_EQ(ioctl(c.out, FIONREAD, &held), 0);
    EXPECT_EQ(held, 4096) << "the pipe full";
    EXPECT_EQ(read_for(c.out, 10000), row.out);
    EXPECT_EQ(finish(c), 2);
  }
  EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
}

TEST(LotStreams, WaitRefusedAfterAStop) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX pipes and a seccomp filter";
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "not through VX_PROGRAM_WRAPPER";
  batch_dir batch;
  std::filesystem::create_directory(batch.path() / "fifo");
  ASSERT_EQ(mkfifo((batch.path() / "fifo/VX_H308D2E1.txt").c_str(), 0644), 0);  // a check that never ends
  const std::string name(6000, 'n');
  live_companion c = start_live(batch, {"-q", "-j", "1", "--any-file", name, "fifo"}, false, true, "ppoll-output-alone");
  ASSERT_TRUE(comes_to_wait(c.pid)) << "the companion never waited";
  ASSERT_EQ(kill(c.pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
  const std::string got = read_for(c.out, 1000);
  EXPECT_EQ(got.size(), 4096U);
  EXPECT_EQ(tsv(name, "failure", "CANNOT_ENTER", "nom trop long").rfind(got, 0), 0U);
  close(c.in);
  close(c.out);
  EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
}

// A stop while standard output takes nothing, then its reader gone: a
// socket shut for reading, which the wait cannot tell from a slow reader,
// so that the write after the stop finds it. The stop's status, no message.
TEST(LotStreams, ReaderGoneAfterAStop) {
  if (lot_test::on_windows()) GTEST_SKIP() << "POSIX sockets";
  if (std::getenv("VX_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "not through VX_PROGRAM_WRAPPER";
  batch_dir batch;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int small = 4096;
  ASSERT_EQ(setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  ASSERT_EQ(fcntl(pair[1], F_SETFL, O_NONBLOCK), 0);
  const std::string name(20000, 'n');
  const std::string err = (batch.path() / "err").string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    const int to = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(batch.path().c_str()) != 0 || null < 0 || to < 0 || dup2(null, 0) < 0 || dup2(pair[1], 1) < 0 ||
        dup2(to, 2) < 0) {
      _exit(125);
    }
    for (const int fd : {null, to, pair[0], pair[1]}) close(fd);
    test_support::exec_program(lot_test::lot_path(), {"-q", name});
  }
  close(pair[1]);
  live_companion c{pid, -1, pair[0]};
  ASSERT_TRUE(comes_to_wait(c.pid)) << "the companion never waited for its output";
  ASSERT_EQ(kill(c.pid, SIGTERM), 0);
  ASSERT_EQ(shutdown(c.out, SHUT_RD), 0);
  const std::string got = read_for(c.out, 1000);
  const std::string record = tsv(name, "failure", "CANNOT_ENTER", "nom trop long");
  EXPECT_LT(got.size(), record.size());
  EXPECT_EQ(record.rfind(got, 0), 0U);
  // The socket stays open until the companion has ended: closed, the wait
  // could see the reader gone before the write does.
  int status = 0;
  ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
  close(c.out);
  std::ifstream written(err);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "");
  EXPECT_EQ(lot_test::end_processes_left(batch.path()), std::vector<std::string>{});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Records up to the pipe's atomic size stay whole on a pipe that two
// companions share; longer ones stay whole when each writes its own file,
// joined after (as the manual says).
TEST(LotStreams, CompanionsSharingOneOutput) {
  struct share_row {
    const char* situation;
    std::size_t name_length;
    const char* command;
    const char* tail;  // every record's end
  };
  const share_row rows[] = {
      {"short records on one pipe", 40, "{ $RUN $LOT -q --format json -a l1 & $RUN $LOT -q --format json -a l2 & wait; } | cat",
       "\",\"verdict\":\"failure\",\"code\":\"NOT_A_DIRECTORY\",\"detail\":\"aucun fichier ou repertoire de ce nom\","
       "\"line\":null,\"column\":null,\"read\":null}\n"},
      {"long records, a file each", 3000,
       "$RUN $LOT -q --format json -a l1 > o1 & $RUN $LOT -q --format json -a l2 > o2 & wait; cat o1 o2",
       "\",\"verdict\":\"failure\",\"code\":\"CANNOT_ENTER\",\"detail\":\"nom trop long\",\"line\":null,"
       "\"column\":null,\"read\":null}\n"},
  };
  for (const share_row& row : rows) {
    SCOPED_TRACE(row.situation);
    batch_dir batch;
    std::string lists[2];
    for (int i = 0; i < 300; ++i) {
      // Not UTF-8: each name's record holds it three times over, and in base64.
      lists[i % 2] += std::to_string(100 + i) + std::string(row.name_length, '\xFF') + "\n";
    }
    batch.write_file("l1", lists[0]);
    batch.write_file("l2", lists[1]);
    test_support::run_options options;
    options.cwd = batch.path();
    options.args = {"-c", row.command};
    // The programs under test run through their wrapper (Wine), if any.
    const char* wrapper = std::getenv("VX_PROGRAM_WRAPPER");
    options.env = {{"LOT", lot_test::lot_path().string()}, {"RUN", wrapper == nullptr ? "" : wrapper},
                   {"VX_PROGRAM_WRAPPER", std::nullopt}};
    const auto result = test_support::run_program("/bin/sh", options);
    const std::vector<std::string> lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 300U);
    for (const std::string& line : lines) {
      EXPECT_EQ(line.rfind("{\"dir\":\"", 0), 0U) << line.substr(0, 80);
      EXPECT_TRUE(line.ends_with(test_support::as_written(row.tail))) << line.substr(line.size() - 90);
      // The name's exact bytes come back whole: three digits and the rest.
      const std::string key = "\",\"dir_bytes\":\"";
      const std::size_t base64_at = line.find(key) + key.size();
      ASSERT_GT(base64_at, key.size());
      EXPECT_EQ(line.find('"', base64_at) - base64_at, (3 + row.name_length + 2) / 3 * 4);
      EXPECT_EQ(line.find('{', 1), std::string::npos) << "two records in one line";
    }
  }
}

}  // namespace
