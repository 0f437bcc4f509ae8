// A refused push-back reaches the caller as a device failure.
#include <gtest/gtest.h>

#include "failures/exception_data.h"
#include "tests/inject/seams/seams.h"
#include "tests/support/expect_failure.h"
#include "tests/support/temp_dir.h"
#include "text_io/text_io.h"

namespace {

TEST(get_line, refused_push_back_after_a_line_mark) {
  test_support::temp_dir dir;
  const auto path = dir.write("f.txt", "ab\ncd\n");
  text_io::file_type f = nullptr;
  text_io::open(f, text_io::file_mode::in_file, path.string(), "");
  char buf[10];
  // The first push-back is the one refused: get_line reads the "c" after the line mark of "ab" and
  // has to give it back.
  test_seams::refuse_unget_at(1);
  EXPECT_FAILURE(text_io::get_line(f, buf), failures::DEVICE_ERROR, "a-textio:1664");
  // Reset by hand, since this test does not use the inject_test fixture.
  test_seams::refuse_unget_at(0);
  text_io::close(f);
}

}  // namespace
