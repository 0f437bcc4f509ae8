// The string literals of the program's own sources: the texts that it can
// write, for checking claims that no test run can produce (machine faults,
// device errors), without a copy of them kept in the tests.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace install_test {

// The literals of one C++ source text: escapes decoded, adjacent literals
// joined as the compiler joins them; comments and character literals skipped.
std::vector<std::string> string_literals(std::string_view source);

// The literals of every C++ source under `root`, skipping the tests, hidden
// directories and build trees (a directory holding CMakeCache.txt).
std::set<std::string> program_literals(const std::filesystem::path& root);

}  // namespace install_test
