// The Windows build's own end-to-end tables: its programs run through
// VX_PROGRAM_WRAPPER (wine), named by VX_CHECKER and VX_FAULT_CHILD.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace windows_e2e {

// Skips every test when the build under test is not the Windows one.
class windows_build : public testing::Test {
 protected:
  void SetUp() override {
    if (test_support::target() != test_support::target_system::windows) {
      GTEST_SKIP() << "VX_TARGET=windows names the Windows build (tests/ci/windows.sh)";
    }
  }
};

}  // namespace windows_e2e
