// Messages of raised failures: copied whole up to 200 characters, cut after.
#include <gtest/gtest.h>

#include <string>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "tests/support/expect_failure.h"

namespace {

using failures::CONSTRAINT_ERROR;
using failures::PROGRAM_ERROR;

TEST(raise_exception, keeps_at_most_200_characters) {
  // Made before the raise: a raise leaves its statement by a jump, which
  // would skip the destructor of a temporary made within it.
  const std::string m200(200, 'a');
  const std::string m201 = m200 + "b";
  EXPECT_FAILURE(failures::raise_exception(CONSTRAINT_ERROR, m200), CONSTRAINT_ERROR, m200);
  EXPECT_FAILURE(failures::raise_exception(CONSTRAINT_ERROR, m201), CONSTRAINT_ERROR, m200);
  EXPECT_FAILURE(failures::raise_exception(PROGRAM_ERROR, ""), PROGRAM_ERROR, "");
}

TEST(raise_exception, keeps_nul_bytes_of_the_message) {
  const std::string m("a\0b", 3);
  EXPECT_FAILURE(failures::raise_exception(PROGRAM_ERROR, m), PROGRAM_ERROR, m);
}

}  // namespace
