// Running a built program as a child process and capturing what it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct run_options {
  std::filesystem::path cwd;
  // Variables to set (a value) or to remove (no value) in the child's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // When set, standard output and standard error both go to this one file.
  std::optional<std::filesystem::path> shared_output;
  // When set, standard output goes to this path (for example /dev/full).
  std::optional<std::filesystem::path> stdout_path;
  bool close_stdout = false;
  // When set, the reader of that pipe goes away once the program has written
  // this many bytes to it; the program's next write there is refused (EPIPE).
  std::optional<std::size_t> stdout_reader_leaves_after;
  std::optional<std::size_t> stderr_reader_leaves_after;
  // Resource limits (RLIMIT_*, soft and hard) set in the child before the program starts.
  std::vector<std::pair<int, std::uint64_t>> limits;
  std::vector<std::string> args;
  int timeout_seconds = 120;
};

struct run_result {
  std::string out;
  std::string err;
  int exit_status = -1;  // the status of a normal exit, or -1
  int signal = 0;        // the signal that ended the child, or 0
  bool timed_out = false;
};

run_result run_program(const std::filesystem::path& program, const run_options& options);

// Paths of the programs under test, set by the build.
std::filesystem::path checker_path();

}  // namespace test_support
