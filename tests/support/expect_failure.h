// Asserting that a statement raises one failure kind with one exact message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"

namespace test_support {

inline testing::AssertionResult raises(const std::function<void()>& statement,
                                       const failures::exception_data& kind, std::string_view message) {
  if (failures::completes([&] { statement(); })) {
    return testing::AssertionFailure() << "nothing raised, expected " << kind.full_name << " : \"" << message
                                       << "\"";
  }
  const failures::exception_occurrence& x = failures::current_occurrence();
  const std::string got_message(x.msg.data(), x.msg_length);
  if (x.id == &kind && got_message == message) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "raised " << x.id->full_name << " : \"" << got_message
                                     << "\", expected " << kind.full_name << " : \"" << message << "\"";
}

}  // namespace test_support

// EXPECT_FAILURE(statement, KIND, "message"): the statement raises exactly that.
// A raise leaves the statement's frames without running destructors, so the
// statement builds no object that owns heap storage (a std::string longer than
// its small buffer, a vector): build it before, outside the statement.
#define EXPECT_FAILURE(statement, kind, message) \
  EXPECT_TRUE(::test_support::raises([&] { statement; }, kind, message))
