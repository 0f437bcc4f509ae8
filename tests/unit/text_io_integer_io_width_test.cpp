// Reading one integer field of a given width: up to that many characters of
// the line, blanks around the number, what stays in the file, the column.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "failures/region.h"
#include "tests/support/bytes_and_records.h"
#include "tests/support/expect_failure.h"
#include "tests/unit/text_file_fixture.h"
#include "text_io/integer_field.h"
#include "text_io/text_io_impl.h"

namespace {

using failures::DATA_ERROR;
using failures::END_ERROR;
using text_file_test::at_terminator;

constexpr std::string_view instance = "a-tiinio:71 instantiated at vx_h308d2e5:21";
constexpr std::string_view not_blank = "a-tigeau:66";
constexpr std::string_view all_blank = "a-tigeau:455";

struct width_row {
  std::string input;
  text_io::field width;
  text_io::num value;                    // when kind is null
  const failures::exception_data* kind;  // the failure expected, or null for a value
  std::string_view message;
  int next;           // the next character of the file afterwards
  text_io::count col;  // the column afterwards
};

TEST(iio_get_width, takes_up_to_width_characters_of_the_line) {
  const width_row rows[] = {
      {"  42\n", 4, 42, nullptr, {}, '\n', 5},
      {"42  x", 4, 42, nullptr, {}, 'x', 5},
      {"4242", 2, 42, nullptr, {}, '4', 3},
      {"\t9\t7", 3, 9, nullptr, {}, '7', 4},
      {"-7 ", 3, -7, nullptr, {}, at_terminator, 4},
      {"16#FF#", 6, 255, nullptr, {}, at_terminator, 7},
      {"2E1,", 3, 20, nullptr, {}, ',', 4},
      {"2147483647", 10, 2147483647, nullptr, {}, at_terminator, 11},
      {"1", 1, 1, nullptr, {}, at_terminator, 2},
      // A line mark ends the field early and stays; so does the terminator.
      {"42\n7", 5, 42, nullptr, {}, '\n', 3},
      {"42", 5, 42, nullptr, {}, at_terminator, 3},
      // The widest field.
      {std::string(254, ' ') + "7x", 255, 7, nullptr, {}, 'x', 256},
      // What the scan leaves over must be blank.
      {"4 2", 3, 0, &DATA_ERROR, not_blank, at_terminator, 4},
      {"2E", 2, 0, &DATA_ERROR, not_blank, at_terminator, 3},
      {"12\f3", 4, 0, &DATA_ERROR, not_blank, at_terminator, 5},
      // A field of blanks, or none, is the end of the numbers.
      {"   \n", 3, 0, &END_ERROR, all_blank, '\n', 4},
      {"\n5", 1, 0, &END_ERROR, all_blank, '\n', 1},
      {"", 2, 0, &END_ERROR, all_blank, at_terminator, 1},
      // The scan's failures are the instance's.
      {"x12", 3, 0, &DATA_ERROR, instance, at_terminator, 4},
      {"2147483648", 10, 0, &DATA_ERROR, instance, at_terminator, 11},
      {"+", 1, 0, &DATA_ERROR, instance, at_terminator, 2},
  };
  for (const width_row& r : rows) {
    SCOPED_TRACE(testing::Message() << "\"" << test_support::printable(r.input) << "\" width "
                                    << static_cast<int>(r.width));
    text_file_test::opened_file f(r.input);
    if (r.kind == nullptr) {
      text_io::num got = 0;
      EXPECT_TRUE(failures::completes([&] { got = text_io::iio::get(f.file(), r.width); }));
      EXPECT_EQ(got, r.value);
    } else {
      EXPECT_FAILURE(text_io::iio::get(f.file(), r.width), *r.kind, r.message);
    }
    EXPECT_EQ(f.file()->col, r.col);
    EXPECT_EQ(f.next(), r.next);
  }
}

TEST(iio_get_width, a_pending_line_mark_is_refused_before_anything_is_read) {
  text_file_test::opened_file f("42\n");
  f.file()->before_lm = true;
  EXPECT_FAILURE(text_io::iio::get(f.file(), 2), DATA_ERROR, "a-tigeau:371");
  EXPECT_EQ(f.file()->col, 1);
  EXPECT_EQ(f.next(), '4');
}

TEST(iio_get_width, the_file_must_be_open_for_reading) {
  text_io::file_type closed = nullptr;
  EXPECT_FAILURE(text_io::iio::get(closed, 3), failures::STATUS_ERROR, "s-fileio:166");
  text_file_test::opened_file f("7");
  f.file()->mode = text_io::file_mode::out_file;
  EXPECT_FAILURE(text_io::iio::get(f.file(), 3), failures::MODE_ERROR, "s-fileio:168");
  f.file()->mode = text_io::file_mode::in_file;
  EXPECT_EQ(f.next(), '7');
}

}  // namespace
