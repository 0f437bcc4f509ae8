// Refused push-backs: each caller's device failure, and the file still closes cleanly.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "tests/inject/inject_fixture.h"
#include "tests/inject/seams/seams.h"
#include "tests/support/expect_failure.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/temp_dir.h"
#include "text_io/integer_field.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::DEVICE_ERROR;
using text_io::file_mode;

class refused_push_back : public inject::inject_test {
 protected:
  text_io::file_type open_with(std::string_view content) {
    text_io::file_type f = nullptr;
    text_io::open(f, file_mode::in_file, dir_.write("f.txt", content).string(), "");
    return f;
  }
  test_support::temp_dir dir_;
};

// Where the stream's read-ahead is shown, the byte after a line mark is only
// looked at and needs no push-back; elsewhere it is read and pushed back.
constexpr bool read_ahead_shown = VX_READ_AHEAD_SHOWN != 0;

TEST_F(refused_push_back, in_get_line_after_a_line_mark_the_line_is_counted) {
  text_io::file_type f = open_with("ab\ncd\n");
  std::array<char, 10> buf{};
  test_seams::refuse_unget_at(1);
  if (read_ahead_shown) {
    EXPECT_EQ(text_io::get_line(f, buf), 2);
    EXPECT_EQ(text_io::get_line(f, buf), 2);  // nothing was refused, nothing lost
    EXPECT_EQ(std::string(buf.data(), 2), "cd");
    EXPECT_EQ(f->line, 3);
  } else {
    EXPECT_FAILURE(text_io::get_line(f, buf), DEVICE_ERROR, "a-textio:1664");
    EXPECT_EQ(std::string(buf.data(), 2), "ab");
    EXPECT_EQ(f->line, 2);
  }
  EXPECT_EQ(f->col, 1);
  test_seams::refuse_unget_at(0);
  text_io::close(f);
  EXPECT_EQ(f, nullptr);
  expect_nothing_left_behind();
}

// At the file terminator nothing is pushed back, so nothing can be refused.
TEST_F(refused_push_back, get_line_pushes_back_nothing_at_the_file_terminator) {
  text_io::file_type f = open_with("ab\n");
  std::array<char, 10> buf{};
  test_seams::refuse_unget_at(1);
  EXPECT_EQ(text_io::get_line(f, buf), 2);
  EXPECT_EQ(f->line, 2);
  test_seams::refuse_unget_at(0);
  text_io::close(f);
  expect_nothing_left_behind();
}

// Loading "12x" pushes back five times: the first non-blank after the skip,
// the "1" that is no sign, the "x" that ends the digits, that is no base
// opener and that is no exponent mark. Each refusal is the loader's failure.
TEST_F(refused_push_back, in_the_integer_loader_at_every_push_back) {
  const auto with_push_back_refused = [&](std::size_t n) {
    text_io::file_type f = open_with(" 12x\n");
    test_seams::refuse_unget_at(static_cast<long>(n));
    const bool read = failures::completes([&] {
      EXPECT_EQ(text_io::iio::get(f, 0), 12);
      EXPECT_EQ(text_io::getc(f), 'x');
    });
    if (!read) {
      EXPECT_TRUE(inject::current_failure_is(DEVICE_ERROR, "a-tigeau:474"));
    }
    test_seams::refuse_unget_at(0);
    text_io::close(f);
    expect_nothing_left_behind();
    return read ? fault_sweep::run_was::untouched : fault_sweep::run_was::refused;
  };
  EXPECT_EQ(fault_sweep::refuse_each("push-back", 20, with_push_back_refused), 5U);
}

TEST_F(refused_push_back, in_ungetc) {
  text_io::file_type f = open_with("a");
  EXPECT_EQ(text_io::getc(f), 'a');
  test_seams::refuse_unget_at(1);
  EXPECT_FAILURE(text_io::ungetc('a', f), DEVICE_ERROR, "a-textio:1664");
  test_seams::refuse_unget_at(0);
  text_io::close(f);
  expect_nothing_left_behind();
}

}  // namespace
