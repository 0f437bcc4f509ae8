// The case of names: the Windows build finds the descriptor and reads
// VXRT_MEMORY_LIMIT whatever the case of their names, as the system's file
// names and environment do; the POSIX build matches both names exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::as_written;
using test_support::run_result;

const std::string normal_out =
    "Debut d'execution du programme Ada VX_H308D2E5\n"
    "Nom du fichier = releve_2026_03.dat\n"
    "Fin   d'execution du programme Ada VX_H308D2E5\n";

bool on_windows() { return test_support::target() == test_support::target_system::windows; }

void expect_outcome(const run_result& r, const std::string& out, const std::string& err, int status) {
  EXPECT_EQ(r.out, as_written(out));
  EXPECT_EQ(r.err, as_written(err));
  EXPECT_EQ(r.exit_status, status);
}

TEST(name_case, of_the_descriptor_matters_on_posix_only) {
  for (const char* name : {"vx_h308d2e1.txt", "VX_H308D2E1.TXT", "Vx_H308d2E1.tXt"}) {
    SCOPED_TRACE(name);
    const test_support::temp_dir dir;
    std::filesystem::copy_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt", dir.path() / name);
    const run_result r = test_support::run_program(test_support::checker_path(), {.cwd = dir.path()});
    if (on_windows()) {
      expect_outcome(r, normal_out, "", 0);
    } else {
      expect_outcome(r, "Debut d'execution du programme Ada VX_H308D2E5\n",
                     "\nraised ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889\n", 1);
    }
  }
}

// A limit of 0 fails the first allocation wherever the variable is read.
TEST(name_case, of_the_memory_limit_variable_matters_on_posix_only) {
  const test_support::temp_dir dir;
  std::filesystem::copy_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt", dir.path() / "VX_H308D2E1.txt");
  for (const char* variable : {"vxrt_memory_limit", "Vxrt_Memory_Limit", "VXRT_MEMORY_LIMIt"}) {
    SCOPED_TRACE(variable);
    const run_result r = test_support::run_program(
        test_support::checker_path(),
        {.cwd = dir.path(), .env = {{"VXRT_MEMORY_LIMIT", std::nullopt}, {variable, "0"}}});
    if (on_windows()) {
      expect_outcome(r, "", "\nraised STORAGE_ERROR : heap memory limit exceeded\n", 1);
    } else {
      expect_outcome(r, normal_out, "", 0);
    }
  }
}

}  // namespace
