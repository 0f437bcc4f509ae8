// Heap exhaustion at each allocation of a checker run: one well-formed report, status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr long allocation_bound = 100;
constexpr const char* heap_exhausted = "\nraised STORAGE_ERROR : heap exhausted\n";

// A run of the checker on the countdown heap; without `variable`, no
// allocation fails.
test_support::run_result run_countdown(const std::filesystem::path& cwd, const char* variable = nullptr,
                                       long n = 0) {
  test_support::run_options options{.cwd = cwd,
                                    .env = {{"VX_TEST_FAIL_ALLOCATION", std::nullopt},
                                            {"VX_TEST_FAIL_ALLOCATIONS_FROM", std::nullopt},
                                            {"VXRT_MEMORY_LIMIT", std::nullopt}}};
  if (variable != nullptr) options.env.emplace_back(variable, std::to_string(n));
  return test_support::run_program(VX_COUNTDOWN_CHECKER_PATH, options);
}

// Runs with allocation N failing (VX_TEST_FAIL_ALLOCATION) or with every
// allocation from N on failing (VX_TEST_FAIL_ALLOCATIONS_FROM), N = 1, 2, ...,
// until a run ends normally; gives the number of failing points.
long count_failing_points(const std::filesystem::path& cwd, const char* variable, const std::string& normal_out) {
  long n = 1;
  for (; n <= allocation_bound; ++n) {
    SCOPED_TRACE(std::string(variable) + "=" + std::to_string(n));
    const test_support::run_result r = run_countdown(cwd, variable, n);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    if (r.exit_status == 0) {
      EXPECT_EQ(r.out, normal_out);
      EXPECT_EQ(r.err, "");
      break;
    }
    EXPECT_EQ(r.err, heap_exhausted);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(normal_out.compare(0, r.out.size(), r.out), 0) << "stdout is no prefix: " << r.out;
    if (r.exit_status != 1) break;
  }
  EXPECT_LE(n, allocation_bound) << "no run ended normally";
  return n - 1;
}

class program_storage : public testing::Test {
 protected:
  std::string normal_output() const {
    const test_support::run_result r = run_countdown(dir_.path());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    return r.out;
  }
  test_support::temp_dir dir_;
};

TEST_F(program_storage, sample_descriptor_at_every_allocation) {
  std::filesystem::copy_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt", dir_.path() / "VX_H308D2E1.txt");
  const std::string normal = normal_output();
  ASSERT_EQ(normal,
            "Debut d'execution du programme Ada VX_H308D2E5\n"
            "Nom du fichier = releve_2026_03.dat\n"
            "Fin   d'execution du programme Ada VX_H308D2E5\n");
  EXPECT_GE(count_failing_points(dir_.path(), "VX_TEST_FAIL_ALLOCATION", normal), 3);
  // The report's own copy cannot be allocated either: the report still tells
  // the failure that ended the run.
  EXPECT_GE(count_failing_points(dir_.path(), "VX_TEST_FAIL_ALLOCATIONS_FROM", normal), 3);
}

// The check fails with the descriptor file still open; the end-of-run
// clean-up closes it.
TEST_F(program_storage, descriptor_failing_check_1_at_every_allocation) {
  dir_.write("VX_H308D2E1.txt", "\\\\MOLVAN\n\\\\FORMAT\n2\n");
  const std::string normal = normal_output();
  ASSERT_EQ(normal,
            "Debut d'execution du programme Ada VX_H308D2E5\n"
            "ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU\n"
            "ERREUR : FORMAT NON CONFORME\n");
  EXPECT_GE(count_failing_points(dir_.path(), "VX_TEST_FAIL_ALLOCATION", normal), 3);
  EXPECT_GE(count_failing_points(dir_.path(), "VX_TEST_FAIL_ALLOCATIONS_FROM", normal), 3);
}

}  // namespace
