// Runs of the built program, each set up to make it write one line of its
// output or one failure report, and the lines that each run wrote.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace install_test {

enum class setup {
  descriptor,         // VX_H308D2E1.txt holds `descriptor`
  no_descriptor,      // there is no VX_H308D2E1.txt
  directory,          // VX_H308D2E1.txt is a directory
  read_error,         // VX_H308D2E1.txt links to /proc/self/mem, whose offset 0 fails to read
  removed_directory,  // the current directory is removed before the program starts
  full_output,        // standard output is /dev/full
};

struct program_run {
  std::string_view what;
  setup how;
  std::string descriptor;
  std::optional<std::string> memory_limit;  // VXRT_MEMORY_LIMIT; unset without one
  std::string expected_line;
  int expected_status;
};

struct written_lines {
  std::vector<std::string> out;     // the lines of standard output
  std::optional<std::string> report;  // the failure report's line
  int status = -1;
  std::string trouble;  // what was not in the expected form, if anything
};

// The sample descriptor of examples/, and it with its line `number` (from 1) replaced.
std::string sample_descriptor();
std::string sample_with_line(int number, std::string_view text);

const std::vector<program_run>& program_runs();
written_lines run(const program_run& run);
// The lines of every run of the table, run once per process.
const std::vector<written_lines>& lines_of_every_run();

}  // namespace install_test
