// The checker on files that are not plain descriptors, and on standard streams that refuse it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/e2e/check_run_outcomes.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::descriptor_parts;

test_support::run_result run_in(const test_support::temp_dir& dir, test_support::run_options options = {}) {
  options.cwd = dir.path();
  return test_support::run_program(test_support::checker_path(), options);
}

const e2e::outcome passes_with_releve{e2e::passed("releve.dat"), "", 0};

e2e::outcome raises(const std::string& kind, const std::string& message) {
  return {e2e::start_banner, e2e::report(kind, message), 1};
}

TEST(special_file, directory_is_refused_as_a_stream) {
  test_support::temp_dir dir;
  fs::create_directory(dir.path() / e2e::descriptor_name);
  e2e::expect_outcome(run_in(dir), raises(e2e::use_error, "s-fileio:891"));
}

TEST(special_file, unix_socket_exists_but_cannot_be_opened) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "a socket is a POSIX file; Wine shows no file under its name";
  }
  test_support::temp_dir dir;
  const std::string path = (dir.path() / e2e::descriptor_name).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  e2e::expect_outcome(run_in(dir), raises(e2e::use_error, "s-fileio:891"));
  close(s);
}

TEST(special_file, dangling_symbolic_link_names_no_file) {
  test_support::temp_dir dir;
  fs::create_symlink("absent.txt", dir.path() / e2e::descriptor_name);
  e2e::expect_outcome(run_in(dir), raises(e2e::name_error, "s-fileio:889"));
}

TEST(special_file, symbolic_link_loop_names_no_file) {
  test_support::temp_dir dir;
  fs::create_symlink(e2e::descriptor_name, dir.path() / e2e::descriptor_name);
  e2e::expect_outcome(run_in(dir), raises(e2e::name_error, "s-fileio:889"));
}

TEST(special_file, symbolic_link_to_valid_descriptor_passes) {
  test_support::temp_dir dir;
  dir.write("real_descriptor.txt", descriptor_parts{}.joined());
  fs::create_symlink("real_descriptor.txt", dir.path() / e2e::descriptor_name);
  e2e::expect_outcome(run_in(dir), passes_with_releve);
}

// Odd contents of a regular file. Read 1 takes whatever the first line holds,
// so blank lines and binary bytes fail check 1 rather than end the file:
// 0xFF is a character, not the end of the file.
TEST(special_file, odd_regular_contents_fail_check_1) {
  struct odd_content {
    const char* name;
    std::string bytes;
  };
  const odd_content cases[] = {
      {"line marks only", "\n\n\n"},
      {"blanks and line marks only", "   \n \t \n\n  "},
      {"binary with nul and ff", std::string("\0\xff\x01\x80\xfe\n\xff\0\n", 9)},
      {"one ff byte", "\xff"},
      {"one nul byte", std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::temp_dir dir;
    dir.write(e2e::descriptor_name, c.bytes);
    e2e::expect_outcome(run_in(dir), {e2e::failed(e2e::erreur_1), "", 0});
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A child process that opens a named pipe for writing and feeds it. The
// checker's open of the pipe waits for it, and its reads end when it closes.
class fifo_writer {
 public:
  fifo_writer(fs::path fifo, const std::function<bool(int)>& feed) : fifo_(std::move(fifo)) {
    child_ = fork();
    if (child_ != 0) return;
    const int fd = ::open(fifo_.c_str(), O_WRONLY);
    if (fd < 0) _exit(2);
    const bool fed = feed(fd);
    _exit(fed && ::close(fd) == 0 ? 0 : 1);
  }
  fifo_writer(const fifo_writer&) = delete;
  fifo_writer& operator=(const fifo_writer&) = delete;
  ~fifo_writer() { finish(); }

  // Waits for the writer; true when it wrote everything. A writer still
  // waiting for a reader is let through and ends on a broken pipe.
  bool finish() {
    if (child_ <= 0) return false;
    const int release = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    if (release >= 0) ::close(release);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  fs::path fifo_;
  pid_t child_ = 0;
};

fs::path make_fifo(const test_support::temp_dir& dir) {
  const fs::path fifo = dir.path() / e2e::descriptor_name;
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error(std::string("mkfifo: ") + std::strerror(errno));
  return fifo;
}

e2e::outcome run_through_fifo(const std::string& bytes) {
  test_support::temp_dir dir;
  fifo_writer writer(make_fifo(dir), [&bytes](int fd) { return write_all(fd, bytes); });
  const auto result = run_in(dir);
  EXPECT_TRUE(writer.finish());
  return {result.out, result.err, result.exit_status};
}

void expect_same(const e2e::outcome& got, const e2e::outcome& expected) {
  EXPECT_EQ(got.out, test_support::as_written(expected.out));
  EXPECT_EQ(got.err, test_support::as_written(expected.err));
  EXPECT_EQ(got.status, expected.status);
}

TEST(named_pipe, valid_descriptor_passes) {
  expect_same(run_through_fifo(descriptor_parts{}.joined()), passes_with_releve);
}

// A pipe gets no read after a line mark: a page mark there is not taken with
// it and begins the next line, while the same bytes pass in a regular file.
TEST(named_pipe, page_mark_after_line_mark_fails_next_keyword) {
  const std::string bytes = descriptor_parts{.molvan = "\\\\MOLVAN-PESKET\n\f"}.joined();
  expect_same(run_through_fifo(bytes), {e2e::failed(e2e::erreur_2), "", 0});
  test_support::temp_dir dir;
  dir.write(e2e::descriptor_name, bytes);
  e2e::expect_outcome(run_in(dir), passes_with_releve);
}

// Nor does the field reader pass over a page mark from a pipe: it is a
// character, and no integer starts with it.
TEST(named_pipe, page_mark_before_code_is_no_integer) {
  expect_same(run_through_fifo(descriptor_parts{.code = "\n\f2\n"}.joined()),
              raises(e2e::data_error, e2e::instance_message));
}

TEST(standard_output, full_device_refuses_start_banner) {
  test_support::temp_dir dir;
  dir.write(e2e::descriptor_name, descriptor_parts{}.joined());
  e2e::expect_outcome(run_in(dir, {.stdout_path = "/dev/full"}),
                      {"", e2e::report(e2e::device_error, "s-fileio:1037"), 1});
}

TEST(standard_output, closed_descriptor_refuses_start_banner) {
  test_support::temp_dir dir;
  dir.write(e2e::descriptor_name, descriptor_parts{}.joined());
  e2e::expect_outcome(run_in(dir, {.close_stdout = true}),
                      {"", e2e::report(e2e::device_error, "s-fileio:1037"), 1});
}

TEST(standard_output, banner_precedes_report_in_shared_file) {
  test_support::temp_dir dir;
  const fs::path output = dir.path() / "output.txt";
  e2e::expect_outcome(run_in(dir, {.shared_output = output}), {"", "", 1});
  EXPECT_EQ(test_support::read_file(output),
            test_support::as_written(e2e::start_banner + e2e::report(e2e::name_error, "s-fileio:889")));
}

// More line marks before the format code than the line counter can count
// (2147483647): the counter stops at its top and the run goes on normally.
// Fed through a pipe so that the 2 GiB of line marks never touch the disk.
TEST(huge_line_count, code_after_more_than_2_pow_31_line_marks_passes) {
  if (test_support::target() == test_support::target_system::windows) {
    GTEST_SKIP() << "2 GiB through Wine's pipes takes minutes; the counters are the same portable code";
  }
  constexpr std::size_t block_size = std::size_t{1} << 20;
  constexpr std::size_t line_marks = (std::size_t{1} << 31) + 10;
  const std::string block(block_size, '\n');
  const auto feed = [&block](int fd) {
    if (!write_all(fd, "\\\\MOLVAN-PESKET\n\\\\FORMAT\n")) return false;
    for (std::size_t left = line_marks; left > 0;) {
      const std::size_t n = left < block.size() ? left : block.size();
      if (!write_all(fd, std::string_view(block).substr(0, n))) return false;
      left -= n;
    }
    return write_all(fd, "2\n\\\\FICHIERS\nx\nnom\n\\\\FINEND\n");
  };
  test_support::temp_dir dir;
  fifo_writer writer(make_fifo(dir), feed);
  const auto result = run_in(dir, {.timeout_seconds = 540});
  EXPECT_TRUE(writer.finish());
  e2e::expect_outcome(result, {e2e::passed("nom"), "", 0});
}

}  // namespace
