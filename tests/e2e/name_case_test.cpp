// The case of names: the Windows build finds the descriptor and reads
// VXRT_MEMORY_LIMIT whatever the case of their names, as the system's file
// names and environment do; the POSIX build matches both names exactly.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/checker_output.h"
#include "tests/support/expect_outcome.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using checker_output::outcome;

// The outcome on the build under test: the Windows one's, or the POSIX one's.
const outcome& on_this_system(const outcome& windows, const outcome& posix) {
  return test_support::target() == test_support::target_system::windows ? windows : posix;
}

const outcome passed{checker_output::passed("releve.dat"), "", 0};

TEST(name_case, of_the_descriptor_matters_on_posix_only) {
  const outcome missing{checker_output::start_banner, checker_output::report(checker_output::name_error, "s-fileio:889"), 1};
  for (const char* name : {"vx_h308d2e1.txt", "VX_H308D2E1.TXT", "Vx_H308d2E1.tXt"}) {
    SCOPED_TRACE(name);
    const test_support::temp_dir dir;
    dir.write(name, checker_output::descriptor_parts{}.joined());
    checker_output::expect_outcome(test_support::run_program(test_support::checker_path(), {.cwd = dir.path()}),
                        on_this_system(passed, missing));
  }
}

// A limit of 0 fails the first allocation wherever the variable is read.
TEST(name_case, of_the_memory_limit_variable_matters_on_posix_only) {
  const outcome limited{"", checker_output::report(checker_output::storage_error, "heap memory limit exceeded"), 1};
  const test_support::temp_dir dir;
  dir.write(checker_output::descriptor_name, checker_output::descriptor_parts{}.joined());
  for (const char* variable : {"vxrt_memory_limit", "Vxrt_Memory_Limit", "VXRT_MEMORY_LIMIt"}) {
    SCOPED_TRACE(variable);
    const auto r = test_support::run_program(
        test_support::checker_path(),
        {.cwd = dir.path(), .env = {{"VXRT_MEMORY_LIMIT", std::nullopt}, {variable, "0"}}});
    checker_output::expect_outcome(r, on_this_system(limited, passed));
  }
}

}  // namespace
