// The injected checker's runs: a clean seam environment for each.
#include "tests/inject/injected_run.h"

namespace inject {

namespace {

// A seam variable missing from this list would reach the child from the environment the tests were
// started in.
const char* const seam_variables[] = {
    "VX_TEST_FAIL_ALLOCATION", "VX_TEST_FAIL_ALLOCATIONS_FROM", "VX_TEST_ALLOCATION_COUNT_FILE",
    "VX_TEST_FAIL_WRITE",      "VX_TEST_FAIL_READ_AT",          "VX_TEST_READ_AS_PIPE",
    "VX_TEST_FAIL_READ_ONCE",  "VX_TEST_REFUSE_UNGET",          "VX_TEST_START_MARK",            "VXRT_MEMORY_LIMIT",
    "VX_TEST_WRITE_TAKES",     "VX_TEST_WRITE_STOPS_AT",
};

}  // namespace

test_support::run_result run_injected(const std::filesystem::path& cwd, const seam_settings& settings,
                                      test_support::run_options options, read_ahead reader) {
  options.cwd = cwd;
  // The removals are appended before the settings, which relies on later entries winning:
  // VX_TEST_REFUSE_UNGET is first removed, then set to "3" if the run asks for it. Seam values
  // therefore belong in `settings`, not in `options.env`.
  for (const char* variable : seam_variables) options.env.emplace_back(variable, std::nullopt);
  for (const auto& [variable, value] : settings) options.env.emplace_back(variable, value);
  // VX_INJECTED_CHECKER and VX_INJECTED_BYTEWISE_CHECKER name another build's (musl's).
  const auto checker = reader == read_ahead::chosen
                           ? test_support::program_path("VX_INJECTED_CHECKER", VX_INJECTED_CHECKER_PATH)
                           : test_support::program_path("VX_INJECTED_BYTEWISE_CHECKER", VX_INJECTED_BYTEWISE_CHECKER_PATH);
  return test_support::run_program(checker, options);
}

// Each piece keeps its line mark, so the pieces joined give `out` again: "a\nb" becomes "a\n" and
// "b", and an empty output gives no pieces.
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
    lines.push_back(out.substr(start, end + 1 - start));
    start = end + 1;
  }
  // Keeps an unfinished last line; output that ends in a line mark adds no empty piece.
  if (start < out.size()) lines.push_back(out.substr(start));
  return lines;
}

}  // namespace inject
