// The checker on files that are not plain descriptors, and on standard streams that refuse it.
// (A descriptor read through a named pipe: check_run_test.cpp runs its whole table so.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/checker_output.h"
#include "tests/support/expect_outcome.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using checker_output::descriptor_parts;

test_support::run_result run_in(const test_support::temp_dir& dir, test_support::run_options options = {}) {
  options.cwd = dir.path();
  return test_support::run_program(test_support::checker_path(), options);
}

const checker_output::outcome passes_with_releve{checker_output::passed("releve.dat"), "", 0};

checker_output::outcome raises(const std::string& kind, const std::string& message) {
  return {checker_output::start_banner, checker_output::report(kind, message), 1};
}

// The descriptor's name made into something other than a plain file; a
// maker gives the descriptor it keeps open for the run, or -1.
struct special_case {
  const char* name;
  int (*make)(const fs::path& dir);
  bool posix_only;  // no such file under Wine
};

int make_directory(const fs::path& dir) {
  fs::create_directory(dir / checker_output::descriptor_name);
  return -1;
}

int make_bound_socket(const fs::path& dir) {
  const std::string path = (dir / checker_output::descriptor_name).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  }
  return s;
}

int make_dangling_link(const fs::path& dir) {
  fs::create_symlink("absent.txt", dir / checker_output::descriptor_name);
  return -1;
}

int make_link_loop(const fs::path& dir) {
  fs::create_symlink(checker_output::descriptor_name, dir / checker_output::descriptor_name);
  return -1;
}

int make_link_to_valid_descriptor(const fs::path& dir) {
  std::ofstream(dir / "real_descriptor.txt", std::ios::binary) << descriptor_parts{}.joined();
  fs::create_symlink("real_descriptor.txt", dir / checker_output::descriptor_name);
  return -1;
}

struct special_row {
  special_case special;
  checker_output::outcome expected;
};

TEST(special_file, each_kind_of_name_gives_its_outcome) {
  const special_row rows[] = {
      // A directory and a socket exist but cannot be opened as a stream.
      {{"directory", make_directory, false}, raises(checker_output::use_error, "s-fileio:891")},
      {{"unix socket", make_bound_socket, true}, raises(checker_output::use_error, "s-fileio:891")},
      // A link that leads nowhere names no file.
      {{"dangling symbolic link", make_dangling_link, false}, raises(checker_output::name_error, "s-fileio:889")},
      {{"symbolic link loop", make_link_loop, false}, raises(checker_output::name_error, "s-fileio:889")},
      {{"symbolic link to a valid descriptor", make_link_to_valid_descriptor, false}, passes_with_releve},
  };
  const bool windows = test_support::target() == test_support::target_system::windows;
  for (const special_row& r : rows) {
    SCOPED_TRACE(r.special.name);
    // A socket is a POSIX file; Wine shows no file under its name.
    if (windows && r.special.posix_only) continue;
    test_support::temp_dir dir;
    const int kept = r.special.make(dir.path());
    checker_output::expect_outcome(run_in(dir), r.expected);
    if (kept >= 0) close(kept);
  }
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
    dir.write(checker_output::descriptor_name, c.bytes);
    checker_output::expect_outcome(run_in(dir), {checker_output::failed(checker_output::erreur_1), "", 0});
  }
}

// What standard output refuses: the start banner is the first line lost.
TEST(standard_output, a_refusing_output_gets_no_banner_and_the_report_says_so) {
  struct refusing_output {
    const char* name;
    test_support::run_options options;
  };
  const refusing_output cases[] = {
      {"full device", {.stdout_path = "/dev/full"}},
      {"closed descriptor", {.close_stdout = true}},
  };
  for (const refusing_output& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::temp_dir dir;
    dir.write(checker_output::descriptor_name, descriptor_parts{}.joined());
    checker_output::expect_outcome(run_in(dir, c.options), {"", checker_output::report(checker_output::device_error, "s-fileio:1037"), 1});
  }
}

TEST(standard_output, banner_precedes_report_in_shared_file) {
  test_support::temp_dir dir;
  const fs::path output = dir.path() / "output.txt";
  checker_output::expect_outcome(run_in(dir, {.shared_output = output}), {"", "", 1});
  EXPECT_EQ(test_support::read_file(output),
            test_support::as_written(checker_output::start_banner + checker_output::report(checker_output::name_error, "s-fileio:889")));
}

using test_support::fifo_writer;
using test_support::write_all;

fs::path make_fifo(const test_support::temp_dir& dir) {
  const fs::path fifo = dir.path() / checker_output::descriptor_name;
  test_support::make_fifo(fifo);
  return fifo;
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
  checker_output::expect_outcome(result, {checker_output::passed("nom"), "", 0});
}

}  // namespace
