// Runs of the test-only checker whose platform seams fail on request, each
// seam at rest unless the run names its variable.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

namespace inject {

// Seam variables and their values for one run; every other seam variable,
// and VXRT_MEMORY_LIMIT, is removed from the child's environment.
using seam_settings = std::vector<std::pair<std::string, std::string>>;

// Which read-ahead the checker reads with: the one the build chose (the
// stream's buffer seen in place, with glibc), or the byte-by-byte one that a
// C library whose buffer cannot be seen gets.
enum class read_ahead { chosen, byte_by_byte };

test_support::run_result run_injected(const std::filesystem::path& cwd, const seam_settings& settings = {},
                                      test_support::run_options options = {},
                                      read_ahead reader = read_ahead::chosen);

// Standard output split after each line mark, as the checker writes it: one
// write request per line.
std::vector<std::string> lines_of(const std::string& out);

}  // namespace inject
