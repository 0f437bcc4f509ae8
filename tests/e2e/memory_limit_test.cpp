// VXRT_MEMORY_LIMIT on the real checker: no limit when undefined, 4096 bytes
// for 0 or no digits, and under any limit either the normal run or a clean
// STORAGE_ERROR report.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::run_result;

const std::string normal_out =
    "Debut d'execution du programme Ada VX_H308D2E5\n"
    "Nom du fichier = releve_2026_03.dat\n"
    "Fin   d'execution du programme Ada VX_H308D2E5\n";
const std::string limit_report = "\nraised STORAGE_ERROR : heap memory limit exceeded\n";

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

// Under each limit from 0 to 16 KiB the run is either the normal one or ends
// with the limit report after a prefix of the normal output; both are seen.
void sweep_limits(const std::filesystem::path& where, bool& saw_normal, bool& saw_limit, bool& saw_partial) {
  for (int kib = 0; kib <= 16; ++kib) {
    SCOPED_TRACE(testing::Message() << kib << " KiB in " << where.string().size() << " characters of path");
    const run_result r = run_in(where, std::to_string(kib));
    EXPECT_EQ(r.signal, 0);
    if (r.exit_status == 0) {
      EXPECT_EQ(r.out, normal_out);
      EXPECT_EQ(r.err, "");
      saw_normal = true;
      continue;
    }
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, limit_report);
    EXPECT_EQ(normal_out.substr(0, r.out.size()), r.out);
    EXPECT_NE(r.out, normal_out);
    saw_limit = true;
    saw_partial = saw_partial || !r.out.empty();
  }
}

TEST_F(memory_limit, every_limit_ends_normally_or_with_the_limit_report) {
  bool saw_normal = false;
  bool saw_limit = false;
  bool saw_partial = false;
  sweep_limits(dir.path(), saw_normal, saw_limit, saw_partial);

  // A long current directory makes the descriptor's full name, stored when it
  // is opened, large enough to meet the limit after the start banner.
  std::filesystem::path deep = dir.path();
  for (int i = 0; i < 12; ++i) deep /= std::string(200, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  place_sample(deep);
  sweep_limits(deep, saw_normal, saw_limit, saw_partial);

  EXPECT_TRUE(saw_normal);
  EXPECT_TRUE(saw_limit);
  EXPECT_TRUE(saw_partial);
}

}  // namespace
