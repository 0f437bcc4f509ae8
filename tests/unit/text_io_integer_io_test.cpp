// Reading one integer field of a text file with iio::get at width 0: value or failure, what stays in the file, counters.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
using failures::exception_data;
using text_io::count;
using namespace std::string_literals;

// Runs iio::get at width 0 on files of known bytes and checks the value or failure, the counters
// and the character that comes next. Most tests are tables whose rows are made by yields and fails
// and run by check_rows, with a new file for each row. The tests at the end read several fields
// from one file and compare random decimals with std::from_chars. Failures are told apart by
// message as well as by kind, since several different refusals raise DATA_ERROR.
constexpr std::string_view instance = "a-tiinio:71 instantiated at vx_h308d2e5:21";
// Expected when the number itself scans but characters taken into the field remain after it, like
// the E of "2E".
constexpr std::string_view field_left_over = "a-tigeau:61";
constexpr std::string_view field_too_long = "a-tigeau:438";
constexpr std::string_view end_of_file = "a-textio:396";
using text_file_test::at_terminator;
constexpr count unchecked = 0;  // counters start at 1, so 0 marks a counter a row leaves alone

// The field's file: open for reading until the case ends, also when it failed.
using field_file = text_file_test::opened_file;

// A raised exception becomes a failure text with its name and message, so one bad row does not
// stop the rest of the table.
testing::AssertionResult reads_value(text_io::file_type file, text_io::num expected) {
  text_io::num got = 0;
  if (failures::completes([&] { got = text_io::iio::get(file, 0); })) {
    if (got == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "read " << got << ", expected " << expected;
  }
  const failures::exception_occurrence& x = failures::current_occurrence();
  return testing::AssertionFailure() << "raised " << x.id->full_name << " : \""
                                     << std::string(x.msg.data(), x.msg_length) << "\", expected " << expected;
}

// Long inputs are shown by their start and their length.
std::string shown(std::string_view bytes) {
  // 254 zeros followed by "2\n" are shown as twelve zeros and "... (256 bytes)".
  if (bytes.size() <= 40) return test_support::printable(bytes);
  return test_support::printable(bytes.substr(0, 12)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

struct row {
  std::string input;
  text_io::num value;         // when kind is null
  const exception_data* kind;  // the failure expected, or null for a value
  std::string_view message;
  int next;  // the next character of the file afterwards
  count line;
  count col;
};

// The null kind is what marks the row as a value; message is then ignored.
row yields(std::string input, text_io::num value, int next, count line = unchecked, count col = unchecked) {
  return {std::move(input), value, nullptr, {}, next, line, col};
}

// kind is stored by address, so it must outlive the table; value is a filler that check_rows does
// not read.
row fails(std::string input, const exception_data& kind, std::string_view message, int next,
          count line = unchecked, count col = unchecked) {
  return {std::move(input), 0, &kind, message, next, line, col};
}

// The order matters: next() consumes a character and would move the counters, so they are compared
// before it is called. It is called after failures too, which shows where a refused field left the
// file.
void check_rows(const std::vector<row>& rows) {
  for (const row& r : rows) {
    SCOPED_TRACE("input \"" + shown(r.input) + "\"");
    field_file f(r.input);
    if (r.kind == nullptr) {
      EXPECT_TRUE(reads_value(f.file(), r.value));
    } else {
      EXPECT_FAILURE(text_io::iio::get(f.file(), 0), *r.kind, r.message);
    }
    if (r.line != unchecked) {
      EXPECT_EQ(f.file()->line, r.line);
    }
    if (r.col != unchecked) {
      EXPECT_EQ(f.file()->col, r.col);
    }
    EXPECT_EQ(f.next(), r.next);
  }
}

// The character that ends the field stays in the file and is not counted: "1_000_000;" takes nine
// characters, so col goes from 1 to 10 and ';' comes next.
TEST(iio_get, field_ends_at_the_first_character_that_cannot_continue_it) {
  check_rows({
      yields("2\n", 2, '\n', 1, 2),
      yields("2 x", 2, ' ', 1, 2),
      yields("2.5", 2, '.'),
      yields("2,", 2, ','),
      yields("2\r\n", 2, '\r'),
      yields("2x", 2, 'x'),
      yields("2+3", 2, '+'),
      yields("2-", 2, '-'),
      yields("2\xff", 2, 0xff),
      yields("2\0"s, 2, 0),
      yields("-2\n", -2, '\n', 1, 3),
      yields("02", 2, at_terminator),
      yields("-0", 0, at_terminator),
      yields("+0", 0, at_terminator),
      yields("2_0", 20, at_terminator),
      yields("1_000_000;", 1000000, ';', 1, 10),
      yields("2", 2, at_terminator, 1, 2),
  });
}

TEST(iio_get, passes_over_blanks_and_marks_before_the_field_counting_them) {
  check_rows({
      yields(" +2", 2, at_terminator, 1, 4),
      yields("\t2", 2, at_terminator, 1, 3),
      yields("  12x", 12, 'x', 1, 5),
      yields("\n\n2", 2, at_terminator, 3, 2),
      yields("\n \t\n  -17 ", -17, ' ', 3, 6),
      yields("\n\f 2\n", 2, '\n', 1, 3),
  });
}

TEST(iio_get, page_marks_before_the_field_count_pages) {
  field_file f("\n\f\f\n 5");
  EXPECT_TRUE(reads_value(f.file(), 5));
  EXPECT_EQ(f.file()->page, 3);
  EXPECT_EQ(f.file()->line, 2);
  EXPECT_EQ(f.file()->col, 3);
  EXPECT_EQ(f.next(), at_terminator);
}

// The offending character is not consumed, so col counts just the blanks before it. The split
// literals keep the 2 out of the escape: "\xff2" would be read as one longer hex escape.
TEST(iio_get, characters_that_are_not_blank_begin_an_empty_field) {
  check_rows({
      fails("x", DATA_ERROR, instance, 'x', 1, 1),
      fails("\r2", DATA_ERROR, instance, '\r', 1, 1),
      fails("\v2", DATA_ERROR, instance, '\v'),
      fails("\0"s "2", DATA_ERROR, instance, 0),
      fails(" \xff" "2", DATA_ERROR, instance, 0xff, 1, 2),
      fails("_2", DATA_ERROR, instance, '_'),
      fails("#2", DATA_ERROR, instance, '#'),
  });
}

// The sign is consumed, but the character that should have been a digit is not: "+\n" leaves the
// line mark and col 2.
TEST(iio_get, a_sign_needs_a_digit_after_it) {
  check_rows({
      fails("+\n", DATA_ERROR, instance, '\n', 1, 2),
      fails("- 2", DATA_ERROR, instance, ' ', 1, 2),
      fails("+-2", DATA_ERROR, instance, '-'),
      fails("--2", DATA_ERROR, instance, '-'),
      fails("-", DATA_ERROR, instance, at_terminator),
  });
}

// In "2__0" the first underscore is taken and the second stays, giving col 3. "2_E1" is taken to
// its end, col 5, and still fails.
TEST(iio_get, underscores_stand_only_between_digits) {
  check_rows({
      fails("2__0", DATA_ERROR, instance, '_', 1, 3),
      fails("2_ ", DATA_ERROR, instance, ' '),
      fails("2_", DATA_ERROR, instance, at_terminator),
      fails("2_E1", DATA_ERROR, instance, at_terminator, 1, 5),
      fails("16#F_#", DATA_ERROR, instance, at_terminator),
      fails("2E1_", DATA_ERROR, instance, at_terminator),
      fails("2E1__0", DATA_ERROR, instance, '_'),
      // No underscore is taken directly after an opener: the field is 16#.
      fails("16#_F#", DATA_ERROR, field_left_over, '_', 1, 4),
  });
}

// An exponent scales by the base, not by ten: 16#1#E2 is 1 * 16 * 16 = 256, and 16#FF#e1 is 255 *
// 16 = 4080. The lowest value is written -2147483647 - 1 because 2147483648 does not fit a 32-bit
// int.
TEST(iio_get, based_fields_read_their_digits_in_the_base) {
  check_rows({
      yields("2#10#", 2, at_terminator, 1, 6),
      yields("16#FF#", 255, at_terminator),
      yields("16:ff:", 255, at_terminator),
      yields("16#F_F#", 255, at_terminator),
      yields("8#777#\n", 511, '\n', 1, 7),
      yields("002#1_0#", 2, at_terminator),
      yields("16#1#E2", 256, at_terminator),
      yields("16#FF#e1x", 4080, 'x', 1, 9),
      yields("16#7FFFFFFF#", 2147483647, at_terminator),
      yields("-16#80000000#", -2147483647 - 1, at_terminator),
      yields("16#FF##", 255, '#'),
      yields("16:FF:#", 255, '#'),
  });
}

// Letters up to F are taken as digits whatever the base, so "10#A#" is consumed whole and then
// refused, while G stops the field and stays. A closer that differs from the opener stays as well.
// 16#80000000# is 2147483648, one above the top.
TEST(iio_get, based_fields_fail_when_not_closed_by_their_opener_or_out_of_base) {
  check_rows({
      fails("16#FF\n", DATA_ERROR, instance, '\n', 1, 6),
      fails("16#FF:", DATA_ERROR, instance, ':', 1, 6),
      fails("16:FF#", DATA_ERROR, instance, '#'),
      fails("16#FG#", DATA_ERROR, instance, 'G'),
      fails("16#fg#", DATA_ERROR, instance, 'g'),
      fails("16#FF", DATA_ERROR, instance, at_terminator),
      fails("1#1#", DATA_ERROR, instance, at_terminator),
      fails("1#0#", DATA_ERROR, instance, at_terminator),
      fails("0#0#", DATA_ERROR, instance, at_terminator),
      fails("17#1#", DATA_ERROR, instance, at_terminator),
      fails("17#0#", DATA_ERROR, instance, at_terminator),
      fails("2#2#", DATA_ERROR, instance, at_terminator),
      fails("10#A#", DATA_ERROR, instance, at_terminator),
      fails("16#80000000#", DATA_ERROR, instance, at_terminator),
      // An empty pair after a base out of range keeps its overflow.
      fails("17##", DATA_ERROR, instance, at_terminator),
  });
}

// Zero stays zero under an exponent however large, while 1E10 and 3E9 exceed the range.
// Underscores work inside the exponent too: "2E0_1" has exponent 1 and gives 20. Just one exponent
// is taken, so "2E1E1" stops at the second E.
TEST(iio_get, exponents_scale_the_value) {
  check_rows({
      yields("2E0", 2, at_terminator),
      yields("2e1", 20, at_terminator),
      yields("2E+1", 20, at_terminator, 1, 5),
      yields("2E0_1\n", 20, '\n'),
      yields("0E99", 0, at_terminator),
      yields("0E99999999999", 0, at_terminator),
      yields("1E9", 1000000000, at_terminator),
      yields("-2E9", -2000000000, at_terminator),
      yields("2E1.", 20, '.'),
      yields("2E1E1", 20, 'E'),
      fails("1E10", DATA_ERROR, instance, at_terminator),
      fails("3E9", DATA_ERROR, instance, at_terminator),
      fails("2E1_0x", DATA_ERROR, instance, 'x'),
      fails("1E99999999999", DATA_ERROR, instance, at_terminator),
  });
}

// An E, a sign or an opener is taken from the file before it is known whether digits follow, and
// it is not put back. "2E+\n" therefore ends at col 4 with the line mark next, although the number
// found is just the 2.
TEST(iio_get, characters_the_scan_leaves_over_fail_the_field) {
  check_rows({
      fails("2E-1", DATA_ERROR, field_left_over, at_terminator, 1, 5),
      fails("2E\n", DATA_ERROR, field_left_over, '\n', 1, 3),
      fails("2E+\n", DATA_ERROR, field_left_over, '\n', 1, 4),
      fails("2Ex", DATA_ERROR, field_left_over, 'x'),
      fails("2e", DATA_ERROR, field_left_over, at_terminator),
      fails("10#", DATA_ERROR, field_left_over, at_terminator),
      fails("10# ", DATA_ERROR, field_left_over, ' '),
      fails("10##", DATA_ERROR, field_left_over, at_terminator, 1, 5),
      fails("16##E1", DATA_ERROR, field_left_over, at_terminator),
  });
}

// Besides the two limits and their neighbours, the rows include values around 2 to the 32nd:
// 4294967296 would be 0 and 4294967295 would be -1 if cut to 32 bits. Leading zeros do not count
// towards the range, and a number too large is still consumed to its last digit.
TEST(iio_get, values_outside_the_32_bit_range_fail) {
  check_rows({
      yields("2147483647", 2147483647, at_terminator, 1, 11),
      yields("-2147483648", -2147483647 - 1, at_terminator),
      yields("+2147483647", 2147483647, at_terminator),
      yields("-0000000002147483648", -2147483647 - 1, at_terminator),
      fails("2147483648", DATA_ERROR, instance, at_terminator, 1, 11),
      fails("-2147483649", DATA_ERROR, instance, at_terminator),
      fails("4294967296", DATA_ERROR, instance, at_terminator),
      fails("4294967295", DATA_ERROR, instance, at_terminator),
      fails("4294967290", DATA_ERROR, instance, at_terminator),
      fails("-4294967295", DATA_ERROR, instance, at_terminator),
      fails("99999999999999999999 7", DATA_ERROR, instance, ' '),
  });
}

// Blanks before the field do not count towards the 255: three blanks and 255 characters end at col
// 259. A field of exactly 255 passes when the next character cannot continue it, and fails as soon
// as one that can is read.
TEST(iio_get, a_field_holds_at_most_255_characters) {
  const std::string zeros_254(254, '0');
  const std::string zeros_255(255, '0');
  // 256 characters ending in an underscore, so the one character too many is an underscore and the
  // 1 added in the row is what stays.
  std::string pairs_128;
  for (int i = 0; i < 128; ++i) pairs_128 += "1_";
  check_rows({
      yields(zeros_254 + "2\n", 2, '\n', 1, 256),
      yields(zeros_255 + "x", 0, 'x', 1, 256),
      yields("   " + zeros_254 + "2", 2, at_terminator, 1, 259),
      // The 256th character is read and counted, neither stored nor put back.
      fails(zeros_255 + "2z", DATA_ERROR, field_too_long, 'z', 1, 257),
      fails(zeros_255 + "2", DATA_ERROR, field_too_long, at_terminator),
      fails(zeros_255 + "#1#", DATA_ERROR, field_too_long, '1'),
      fails(zeros_255 + "_0", DATA_ERROR, field_too_long, '0'),
      fails(pairs_128 + "1", DATA_ERROR, field_too_long, '1'),
      fails("16#" + std::string(252, '0') + "#", DATA_ERROR, field_too_long, at_terminator),
  });
}

// The terminator is an END_ERROR here because no character of a field came before it; a lone "-"
// is a DATA_ERROR. The marks passed over stay counted.
TEST(iio_get, no_field_before_the_file_terminator_is_an_end_error) {
  check_rows({
      fails("", END_ERROR, end_of_file, at_terminator, 1, 1),
      fails("   ", END_ERROR, end_of_file, at_terminator),
      fails("\n \t\n", END_ERROR, end_of_file, at_terminator, 3, 1),
      fails("\f\f", END_ERROR, end_of_file, at_terminator),
  });
}

// The null file is refused by status, the open one by mode. Both refusals come before any reading:
// with the mode set back, the 7 is still the next character.
TEST(iio_get, the_file_must_be_open_for_reading) {
  text_io::file_type closed = nullptr;
  EXPECT_FAILURE(text_io::iio::get(closed, 0), failures::STATUS_ERROR, "s-fileio:166");
  field_file f("7");
  f.file()->mode = text_io::file_mode::out_file;
  EXPECT_FAILURE(text_io::iio::get(f.file(), 0), failures::MODE_ERROR, "s-fileio:168");
  f.file()->mode = text_io::file_mode::append_file;
  EXPECT_FAILURE(text_io::iio::get(f.file(), 0), failures::MODE_ERROR, "s-fileio:168");
  f.file()->mode = text_io::file_mode::in_file;
  EXPECT_EQ(f.next(), '7');
}

// Each read starts where the last one stopped, after a failed field too.
TEST(iio_get, successive_fields_continue_where_the_last_stopped) {
  field_file f("12 -34\n\n2E 56#\n16#10#x");
  EXPECT_TRUE(reads_value(f.file(), 12));
  EXPECT_TRUE(reads_value(f.file(), -34));
  EXPECT_FAILURE(text_io::iio::get(f.file(), 0), DATA_ERROR, field_left_over);
  EXPECT_EQ(f.file()->line, 3);
  EXPECT_FAILURE(text_io::iio::get(f.file(), 0), DATA_ERROR, field_left_over);
  EXPECT_TRUE(reads_value(f.file(), 16));
  EXPECT_EQ(f.file()->line, 4);
  EXPECT_EQ(f.file()->col, 7);
  EXPECT_EQ(f.next(), 'x');
}

// Gives up to three leading zeros and then at least one digit, so the result is not empty and
// stays far below 255 characters.
std::string random_decimal(std::mt19937& random) {
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::string digits(static_cast<std::size_t>(pick(0, 3)), '0');
  // Starts of 2147483647 and 4294967296: "21474836" with two more digits, or "2147483" with three,
  // can land on either side of the upper limit.
  const char* const near_limits[] = {"21474836", "42949672", "2147483", "4294967"};
  const int shape = pick(0, 2);
  if (shape == 0) digits += near_limits[pick(0, 3)];
  const int length = shape == 0 ? pick(1, 3) : pick(1, 12);
  for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + pick(0, 9));
  return digits;
}

// The value of every plain decimal field is what an independent reader finds in its digits.
TEST(iio_get, plain_decimal_fields_read_as_from_chars_reads_them) {
  // The seed is fixed, so with the same standard library a failing field comes up again on the
  // next run.
  std::mt19937 random(20240611);
  int in_range = 0;
  int out_of_range = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string digits = random_decimal(random);
    const int sign = std::uniform_int_distribution<int>(0, 2)(random);
    // std::from_chars accepts a minus but no plus, so the plus goes into field alone and number
    // stays readable for both.
    const std::string number = (sign == 1 ? "-" : "") + digits;
    const std::string field = (sign == 2 ? "+" : "") + number;
    SCOPED_TRACE("field " + field);
    text_io::num expected = 0;
    // When the value is out of range, from_chars reports an error but still returns the end of the
    // digits, so the check below holds in both branches.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), expected);
    ASSERT_EQ(end, number.data() + number.size());
    field_file f(field + "\n");
    if (error == std::errc{}) {
      ++in_range;
      EXPECT_TRUE(reads_value(f.file(), expected));
    } else {
      ++out_of_range;
      EXPECT_FAILURE(text_io::iio::get(f.file(), 0), DATA_ERROR, instance);
    }
    EXPECT_EQ(f.next(), '\n');
  }
  // Both sides of the limits must have been tried for the comparison to mean anything.
  EXPECT_GT(in_range, 100);
  EXPECT_GT(out_of_range, 100);
}

}  // namespace
