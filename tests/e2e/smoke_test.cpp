// The sample descriptor in the repository passes every check.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(sample_descriptor, passes_every_check) {
  test_support::temp_dir dir;
  // The checker looks for the descriptor in its working directory; if the sample is missing,
  // copy_file throws and the test fails before the run.
  std::filesystem::copy_file(VX_SOURCE_DIR "/examples/VX_H308D2E1.txt", dir.path() / "VX_H308D2E1.txt");
  const auto result = test_support::run_program(test_support::checker_path(), {.cwd = dir.path()});
  EXPECT_EQ(result.out,
            "Debut d'execution du programme Ada VX_H308D2E5\n"
            "Nom du fichier = releve_2026_03.dat\n"
            "Fin   d'execution du programme Ada VX_H308D2E5\n");
  EXPECT_EQ(result.err, "");
  // A run with a failed check also ends with 0, so the exact output above is what proves the pass.
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
