// Tests that let failures escape on purpose, run as a child program by
// tests/unit/support_guarded_test_test.cpp: each escape must fail its own test alone.
#include <gtest/gtest.h>

#include <cstdio>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"

namespace {

TEST(escape_probe, end_error_escapes) {
  failures::raise_exception(failures::END_ERROR, "a-textio:617");
}

TEST(escape_probe, empty_message_escapes) { failures::raise_exception(failures::PROGRAM_ERROR, ""); }

// The region chain is whole again after an escape: a raise reaches the
// test's own region, and a body that raises nothing completes.
TEST(escape_probe, runs_after) {
  EXPECT_FALSE(failures::completes([] { failures::raise_exception(failures::DATA_ERROR, "x"); }));
  EXPECT_EQ(failures::current_occurrence().id, &failures::DATA_ERROR);
  EXPECT_TRUE(failures::completes([] {}));
}

class escape_fixture : public testing::Test {
 protected:
  void TearDown() override { std::printf("escape_fixture torn down\n"); }
};

TEST_F(escape_fixture, escapes_from_fixture) {
  failures::raise_exception(failures::STORAGE_ERROR, "heap exhausted");
}

}  // namespace
