// The Windows build's storage limit and path limit, end to end under Wine.
// msvcrt's usable size is the size asked for, and full names stay within 259
// characters, so the run's own allocations never come near a whole KiB.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/checker_output.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/e2e/windows_build.h"

namespace {

using test_support::as_written;
using test_support::run_result;

const std::string normal_out = checker_output::passed("releve_2026_03.dat");

class limits : public windows_e2e::windows_build {
 protected:
  // A directory below the test's own whose descriptor has a full name of
  // `length` characters: Wine names /tmp/x as Z:\tmp\x.
  std::filesystem::path with_full_name_of(std::size_t length) const {
    const std::size_t around = 2 + dir.path().string().size() + 1 + 1 + std::string("VX_H308D2E1.txt").size();
    const std::filesystem::path where = dir.path() / std::string(length - around, 'd');
    std::filesystem::create_directory(where);
    std::filesystem::copy_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt", where / "VX_H308D2E1.txt");
    return where;
  }

  static run_result run_in(const std::filesystem::path& where, const std::optional<std::string>& limit) {
    return test_support::run_program(test_support::checker_path(),
                                     {.cwd = where, .env = {{"VXRT_MEMORY_LIMIT", limit}}});
  }

  static void expect_normal(const run_result& r) {
    EXPECT_EQ(r.out, as_written(normal_out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }

  test_support::temp_dir dir;
};

TEST_F(limits, no_limit_or_any_limit_of_a_kib_or_more_runs_normally) {
  const std::filesystem::path longest = with_full_name_of(258);
  for (const std::optional<std::string>& limit :
       {std::optional<std::string>{}, std::optional<std::string>{"99999999999999999999"},
        std::optional<std::string>{"4194300"}, std::optional<std::string>{"1"}, std::optional<std::string>{"16"}}) {
    SCOPED_TRACE(limit.value_or("undefined"));
    expect_normal(run_in(longest, limit));
  }
}

TEST_F(limits, zero_negative_empty_or_no_digits_fails_the_first_allocation) {
  const std::filesystem::path here = with_full_name_of(100);
  for (const char* limit : {"0", "", "abc", "-3", " 0", "+0", "0x10"}) {
    SCOPED_TRACE(std::string("\"") + limit + "\"");
    const run_result r = run_in(here, limit);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, as_written(checker_output::report(checker_output::storage_error, "heap memory limit exceeded")));
    EXPECT_EQ(r.exit_status, 1);
  }
}

// _fullpath's limit of 259 counts the NUL.
TEST_F(limits, a_descriptor_whose_full_name_takes_259_characters_cannot_be_opened) {
  const run_result r = run_in(with_full_name_of(259), std::nullopt);
  EXPECT_EQ(r.out, as_written(checker_output::start_banner));
  EXPECT_EQ(r.err, as_written(checker_output::report(checker_output::use_error, "s-fileio:798")));
  EXPECT_EQ(r.exit_status, 1);
}

}  // namespace
