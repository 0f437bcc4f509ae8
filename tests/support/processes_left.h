// The processes a test leaves behind in a directory, found through /proc and ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The processes (id and command line) whose current directory is `dir` or
// below it: a check and whatever it started run in the directory checked,
// and Wine's processes keep the directory they were started in.
std::vector<std::string> processes_within(const std::filesystem::path& dir);
// Empty when no process is left below `dir` within three seconds; else the
// ones left, which are ended then, so that a failing test leaves none either.
std::vector<std::string> end_processes_left(const std::filesystem::path& dir);

}  // namespace test_support
