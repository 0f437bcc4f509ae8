// Test bodies inside a handler region: a failure that escapes a test body
// fails that test, naming its kind and message, and the next test runs.
//
// The build puts this header in front of every source of the in-process test
// programs (vx_guard_test_bodies in tests/CMakeLists.txt), so that TEST and
// TEST_F there are the guarded forms below, whatever the source includes.
// Without a region, a raise that no test handles would be unhandled: the
// failure report, and the end of the whole test program at the first one.
// What the body held at the raise is abandoned, not destroyed, as everywhere
// between a raise and its region; the test has failed by then. SetUp and
// TearDown run outside the region, as gtest calls them; parameterised tests
// (TEST_P) keep gtest's own form and are not guarded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "run/report.h"

namespace test_support {

// As the lifecycle does at start: a failure that meets no region (in SetUp,
// TearDown or a parameterised test) ends the test program with the report.
inline const bool unhandled_ends_in_the_report =
    (failures::set_unhandled_action(run::unhandled_exception_terminate), true);

// "failure escaped: " and the occurrence as the failure report shows it: the
// printed name, then " : " and the message when there is one.
inline std::string escaped_failure(const failures::exception_occurrence& x) {
  std::string text = "failure escaped: ";
  text.append(x.id->full_name, x.id->name_length - 1);
  if (x.msg_length > 0) text.append(" : ").append(x.msg.data(), x.msg_length);
  return text;
}

template <class Fixture>
class guarded : public Fixture {
 protected:
  virtual void guarded_body() = 0;

 private:
  void TestBody() final {
    if (failures::completes([this] { guarded_body(); })) return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    ADD_FAILURE_AT(test->file(), test->line()) << escaped_failure(failures::current_occurrence());
  }
};

}  // namespace test_support

// A test of `fixture` whose body, the block that follows, runs guarded.
#define VX_GUARDED_TEST(suite, name, fixture)                                                          \
  class suite##_##name##_guarded final : public ::test_support::guarded<fixture> {                    \
    void guarded_body() override;                                                                      \
  };                                                                                                   \
  [[maybe_unused]] static ::testing::TestInfo* const suite##_##name##_registered =                    \
      ::testing::RegisterTest(#suite, #name, nullptr, nullptr, __FILE__, __LINE__,                     \
                              []() -> fixture* { return new suite##_##name##_guarded; });              \
  void suite##_##name##_guarded::guarded_body()

#undef TEST
#undef TEST_F
#define TEST(suite, name) VX_GUARDED_TEST(suite, name, ::testing::Test)
#define TEST_F(fixture, name) VX_GUARDED_TEST(fixture, name, fixture)
