// Opening in a mode other than in_file: refused before anything is looked at.
#include <gtest/gtest.h>

#include <string>

#include "failures/exception_data.h"
#include "tests/support/expect_failure.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/text_file_fixture.h"
#include "text_io/text_io_impl.h"

namespace {

using text_io::file_mode;

// The form "shared=maybe", the empty name and the missing name each fail with a message of their
// own when the mode is in_file. Getting "text_io-open:mode" for all nine combinations shows that
// the mode is tested ahead of them.
TEST(open, refuses_every_mode_but_in_file_and_leaves_nothing_behind) {
  const test_support::temp_dir d;
  const std::string existing = d.write("f.txt", "data\n").string();
  const std::string missing = (d.path() / "missing.txt").string();
  for (const file_mode mode : {file_mode::inout_file, file_mode::out_file, file_mode::append_file}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // The mode goes first: neither the name nor the form is looked at.
    for (const std::string& name : {existing, missing, std::string()}) {
      text_io::file_type file = nullptr;
      // Both snapshots are taken anew for each combination, so something left behind by one call
      // is not blamed on the next.
      const auto files_before = text_file_test::open_file_list();
      const long descriptors_before = text_file_test::open_descriptor_count();
      EXPECT_FAILURE(text_io::open(file, mode, name, "shared=maybe"), failures::USE_ERROR, "text_io-open:mode");
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(text_file_test::open_file_list(), files_before);
      EXPECT_EQ(text_file_test::open_descriptor_count(), descriptors_before);
    }
  }
}

// Two conditions hold at once here, a file already open and a refused mode, and the status check
// must win. Reading 'd' afterwards shows that the stream is still open and at its start.
TEST(open, an_open_file_is_refused_first_whatever_the_mode) {
  text_file_test::opened_file f("data\n");
  EXPECT_FAILURE(text_io::open(f.file(), file_mode::out_file, "any", ""), failures::STATUS_ERROR, "s-fileio:709");
  EXPECT_EQ(f.next(), 'd');
}

}  // namespace
