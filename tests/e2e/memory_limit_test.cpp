// VXRT_MEMORY_LIMIT on the real checker: no limit when undefined, 4096 bytes
// for 0 or no digits, and under each limit the one outcome its sizes give:
// the normal run or a clean STORAGE_ERROR report after or before the banner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/checker_output.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::run_result;

const std::string normal_out = checker_output::passed("releve_2026_03.dat");
const std::string limit_report = checker_output::report(checker_output::storage_error, "heap memory limit exceeded");

void place_sample(const std::filesystem::path& where) {
  std::filesystem::copy_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt", where / "VX_H308D2E1.txt");
}

// The checker in `where` with the variable set to `limit`, or removed.
run_result run_in(const std::filesystem::path& where, const std::optional<std::string>& limit) {
  return test_support::run_program(test_support::checker_path(),
                                   {.cwd = where, .env = {{"VXRT_MEMORY_LIMIT", limit}}});
}

class memory_limit : public testing::Test {
 protected:
  memory_limit() { place_sample(dir.path()); }
  void SetUp() override {
    if (test_support::target() == test_support::target_system::windows) {
      GTEST_SKIP() << "the Windows build's limits are tests/windows/e2e/limits_test.cpp: its full names "
                      "stay under 259 characters and its usable sizes are exact";
    }
  }
  run_result run_with(const std::optional<std::string>& limit) const { return run_in(dir.path(), limit); }

  test_support::temp_dir dir;
};

TEST_F(memory_limit, undefined_or_large_is_no_limit) {
  for (const std::optional<std::string>& limit :
       {std::optional<std::string>{}, std::optional<std::string>{"100000"},
        std::optional<std::string>{"99999999999999999999"}, std::optional<std::string>{"4194300"}}) {
    SCOPED_TRACE(limit.value_or("undefined"));
    const run_result r = run_with(limit);
    EXPECT_EQ(r.out, normal_out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
}

TEST_F(memory_limit, zero_negative_or_no_digits_fails_the_first_allocation) {
  // The first allocation is made before the check run starts: nothing reaches standard output.
  for (const char* limit : {"0", "", "abc", "-3", "-1", " 0", "+0", "0x10"}) {
    SCOPED_TRACE(std::string("\"") + limit + "\"");
    const run_result r = run_with(limit);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, limit_report);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

// A current directory whose full name is exactly `length` bytes long, below
// `base`, holding the sample descriptor: the full name that open stores sets
// how much of the limit the run needs after the start banner.
std::filesystem::path directory_of_length(const std::filesystem::path& base, std::size_t length) {
  std::string path = base.string();
  while (path.size() < length) path += "/" + std::string(std::min<std::size_t>(200, length - path.size() - 1), 'd');
  std::filesystem::create_directories(path);
  place_sample(path);
  return path;
}

struct limit_sweep {
  std::size_t cwd_length;
  int first_with_banner;  // below it: the first allocation, before the banner, is refused
  int first_passing;      // below it, from first_with_banner on: open's copy of the full name is refused
};

// Under each limit from 0 to 16 KiB the run is the normal one, or ends with
// the limit report after the banner or before it, as the sizes of its
// requests (the first scratch chunk, then open's record and copies) give it.
// The directory lengths keep every request clear of a KiB step by more than
// the heap's rounding, so that the C library's and valgrind's usable sizes
// give the same answers.
TEST_F(memory_limit, each_limit_ends_as_the_sizes_of_the_requests_give_it) {
  const limit_sweep sweeps[] = {{100, 1, 1}, {2000, 1, 3}};
  for (const limit_sweep& sweep : sweeps) {
    if (dir.path().string().size() + 20 > sweep.cwd_length) GTEST_SKIP() << "the temporary directory's name is too long";
    const std::filesystem::path where = directory_of_length(dir.path(), sweep.cwd_length);
    for (int kib = 0; kib <= 16; ++kib) {
      SCOPED_TRACE(testing::Message() << kib << " KiB, current directory of " << sweep.cwd_length << " bytes");
      const run_result r = run_in(where, std::to_string(kib));
      EXPECT_EQ(r.signal, 0);
      EXPECT_FALSE(r.timed_out);
      if (kib >= sweep.first_passing) {
        EXPECT_EQ(r.out, normal_out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exit_status, 0);
        continue;
      }
      EXPECT_EQ(r.out, kib >= sweep.first_with_banner ? normal_out.substr(0, normal_out.find('\n') + 1) : "");
      EXPECT_EQ(r.err, limit_report);
      EXPECT_EQ(r.exit_status, 1);
    }
  }
}

}  // namespace
