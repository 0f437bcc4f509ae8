// Running a built program as a child process and capturing what it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct run_options {
  std::filesystem::path cwd;
  // When set, standard input comes from this file; else from /dev/null.
  std::optional<std::filesystem::path> stdin_path;
  // Variables to set (a value) or to remove (no value) in the child's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // When set, standard output and standard error both go to this one file.
  std::optional<std::filesystem::path> shared_output;
  // When set, standard output goes to this path (for example /dev/full).
  std::optional<std::filesystem::path> stdout_path;
  bool close_stdout = false;
  // When set, the child's descriptor 3 is this file, created (or emptied) for writing.
  std::optional<std::filesystem::path> fd3_path;
  // When set, the reader of that pipe goes away once the program has written
  // this many bytes to it; the program's next write there is refused (EPIPE).
  std::optional<std::size_t> stdout_reader_leaves_after;
  std::optional<std::size_t> stderr_reader_leaves_after;
  // Resource limits (RLIMIT_*, soft and hard) set in the child before the program starts.
  std::vector<std::pair<int, std::uint64_t>> limits;
  // Signals the program inherits blocked (every_signal: all of them) and
  // ignored, as a parent that set them so leaves them.
  static constexpr int every_signal = -1;
  std::vector<int> inherits_blocked;
  std::vector<int> inherits_ignored;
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

// Replaces this process, a child that a test started itself, with `program`
// and its `args`, run through VX_PROGRAM_WRAPPER when that is set; ends with
// status 127 when it cannot be started.
[[noreturn]] void exec_program(const std::filesystem::path& program, const std::vector<std::string>& args);

// The system whose build is under test. VX_TARGET=windows names the Windows
// build, whose programs the tests run through VX_PROGRAM_WRAPPER (wine);
// otherwise the build of this system.
enum class target_system { posix, windows };
target_system target();

// The processor of the build under test. VX_TARGET=arm64 names the 64-bit
// ARM Linux build, whose programs the tests run through VX_PROGRAM_WRAPPER
// (qemu-aarch64); otherwise the processor this test program is built for.
enum class target_processor { x86_64, arm64 };
target_processor processor();

// The bytes that the build under test writes for `text` on standard output or
// standard error. The tests state what the program writes with LF line
// marks; the Windows build's standard streams are in msvcrt's text mode,
// which writes each LF as CR LF (the failure report's two included) and
// every other byte as it is.
std::string as_written(std::string_view text);

// A program under test: the path that the environment variable `variable`
// holds when it is set (the Windows build's), else `built`, set by this build.
std::filesystem::path program_path(const char* variable, const std::filesystem::path& built);

// Whether `program` (64-bit ELF) names a dynamic loader, which opens the
// shared libraries with descriptors of the program's own before main.
bool names_a_loader(const std::filesystem::path& program);

// The checker: VX_CHECKER, or the one of this build.
std::filesystem::path checker_path();

}  // namespace test_support
