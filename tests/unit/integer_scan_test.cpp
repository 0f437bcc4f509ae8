// Scanning a loaded field buffer: 32-bit magnitude limits in every base, exponent limits, the scan position after a scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "tests/support/expect_failure.h"
#include "text_io/integer_field.h"

namespace {

using failures::CONSTRAINT_ERROR;

// The scan's own text; the reader replaces it, so only these tests see it.
constexpr std::string_view scan_failure = "scan_integer:1 explicit raise";
constexpr std::uint32_t uns_last = 4294967295U;
constexpr int failed = 0;  // the scan position of a failing row is not checked

// A field at positions 1 .. max of a buffer, as the scan reads it. The
// positions around it hold digits, which would change the result if read.
struct one_based {
  std::string text;
  int max;
  // For the field 12 the text is 9127 and max is 2. A scan that ran past max would give 127, one
  // that began at 0 would give 912.
  explicit one_based(std::string_view field) : text("9" + std::string(field) + "7"), max(static_cast<int>(field.size())) {}
  // Points into text, so the one_based object must stay alive while a scan uses it.
  const char* str() const { return text.c_str(); }
};

struct unsigned_row {
  std::string field;
  bool fails;
  std::uint32_t magnitude;
  int ptr;  // the scan position afterwards
};

// Expects the scan to use the whole field, so the position ends one past it: 10 for the nine
// characters of 429496729.
unsigned_row magnitude_of(std::string field, std::uint32_t magnitude) {
  // Taken before the return statement moves field away, after which its size could no longer be
  // relied on.
  const int ptr = static_cast<int>(field.size()) + 1;
  return {std::move(field), false, magnitude, ptr};
}
unsigned_row overflows(std::string field) { return {std::move(field), true, 0, failed}; }

void check_unsigned(const std::vector<unsigned_row>& rows) {
  for (const unsigned_row& r : rows) {
    SCOPED_TRACE("field " + r.field);
    const one_based buffer(r.field);
    int ptr = 1;
    if (r.fails) {
      EXPECT_FAILURE(text_io::scan_unsigned(buffer.str(), ptr, buffer.max), CONSTRAINT_ERROR, scan_failure);
      continue;
    }
    EXPECT_EQ(text_io::scan_unsigned(buffer.str(), ptr, buffer.max), r.magnitude);
    EXPECT_EQ(ptr, r.ptr);
  }
}

// The digits of `value` in `base`, for the based field "base#digits#".
std::string based(std::uint64_t value, unsigned base) {
  std::string digits;
  // The body runs at least once, so a value of 0 still gets the digit 0. Digits come out lowest
  // first and are therefore put in front: 10 in base 2 yields 0, 1, 0, 1 and becomes 2#1010#.
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
    value /= base;
  } while (value != 0);
  return std::to_string(base) + "#" + digits + "#";
}

// 429496729 is the largest value that can be multiplied by ten. 4294967300 is already too large as
// a product, while 4294967296 and 4294967299 go over only when the last digit is added.
TEST(scan_unsigned, decimal_magnitudes_stop_at_4294967295) {
  check_unsigned({
      magnitude_of("4294967295", uns_last),
      magnitude_of("4294967290", 4294967290U),
      magnitude_of("4294967289", 4294967289U),
      magnitude_of("429496729", 429496729U),
      magnitude_of("0004294967295", uns_last),
      magnitude_of("4_294_967_295", uns_last),
      overflows("4294967296"),
      overflows("4294967299"),
      overflows("4294967300"),
      overflows("42949672950"),
      overflows("99999999999999999999"),
  });
}

// Leading zeros and underscores do not use up room, but one more real digit does: 32 binary ones
// fit and 33 do not. 16#FFFFFFFF0# would wrap to FFFFFFF0 if the overflow were missed.
TEST(scan_unsigned, based_magnitudes_stop_at_4294967295) {
  check_unsigned({
      magnitude_of("16#FFFFFFFF#", uns_last),
      magnitude_of("16#0FFFFFFFF#", uns_last),
      magnitude_of("16#ffff_ffff#", uns_last),
      magnitude_of("2#" + std::string(32, '1') + "#", uns_last),
      overflows("16#100000000#"),
      overflows("16#FFFFFFFF0#"),
      overflows("2#" + std::string(33, '1') + "#"),
      overflows("2#1" + std::string(32, '0') + "#"),
  });
}

// In every base the largest magnitude is taken and every larger one found,
// also where the last digit would wrap the 32-bit sum round to a small value.
TEST(scan_unsigned, every_base_overflows_exactly_past_4294967295) {
  for (unsigned base = 2; base <= 16; ++base) {
    // The largest multiple of base within the limit plus the highest digit, computed in 64 bits.
    // For base 10 it is 4294967290 + 9 = 4294967299, which would wrap to 3 in 32 bits.
    const std::uint64_t largest_last_digit = std::uint64_t{uns_last} / base * base + base - 1;
    // Multiplying the limit by base appends a zero digit to it, so that row overflows in the
    // multiplication, not in adding a digit.
    std::vector<unsigned_row> rows = {
        magnitude_of(based(uns_last, base), uns_last),
        magnitude_of(based(uns_last - 1, base), uns_last - 1),
        overflows(based(std::uint64_t{uns_last} + 1, base)),
        overflows(based(std::uint64_t{uns_last} * base, base)),
    };
    // In bases 2, 4, 8 and 16 the sum is exactly 4294967295, which is a valid magnitude, so no
    // overflow is expected there.
    if (largest_last_digit > uns_last) rows.push_back(overflows(based(largest_last_digit, base)));
    check_unsigned(rows);
  }
}

// The value is multiplied by the base once per unit of exponent: 16#F#E7 is 15 * 16^7 =
// 4026531840, and one more step from 16#1#E7 passes the limit. A zero value accepts even an
// exponent of 99999999999.
TEST(scan_unsigned, scaling_by_the_exponent_stops_at_4294967295) {
  check_unsigned({
      magnitude_of("429496729E1", 4294967290U),
      magnitude_of("4E9", 4000000000U),
      magnitude_of("1E9", 1000000000U),
      magnitude_of("16#F#E7", 4026531840U),
      magnitude_of("2#1#E31", 2147483648U),
      magnitude_of("2#11#e30", 3221225472U),
      magnitude_of("0E99999999999", 0),
      magnitude_of("0E2147483647", 0),
      magnitude_of("5E0", 5),
      overflows("429496730E1"),
      overflows("5E9"),
      overflows("1E10"),
      overflows("16#1#E8"),
      overflows("2#1#E32"),
      overflows("1E99999999999"),
      overflows("7E1_0"),
  });
}

// scan_unsigned takes a sign of its own. The scan_integer rows show the same effect after a first
// sign: -+2 gives -2, +-0 gives 0 and --2 fails.
TEST(scan_unsigned, a_minus_in_the_second_sign_step_allows_only_zero) {
  check_unsigned({
      magnitude_of("-0", 0),
      magnitude_of("+7", 7),
      magnitude_of("  7", 7),
      overflows("-7"),
  });
}

struct exponent_row {
  std::string field;  // starts with the mark
  std::int32_t exponent;
  int ptr;
};

// The bound keeps the sum within 32 bits: 214748363 * 10 + 9 = 2147483639. In E2147483649 the
// first nine digits make 214748364, which is over the bound, so the final 9 is passed over and
// only moves the position to 12.
TEST(scan_exponent, grows_while_at_most_214748363_then_passes_over_digits) {
  const std::vector<exponent_row> rows = {
      {"E12", 12, 4},
      {"e+12", 12, 5},
      {"E1_2x", 12, 5},
      {"E214748363", 214748363, 11},
      {"E2147483639", 2147483639, 12},
      {"E21474836399", 2147483639, 13},
      {"E2147483649", 214748364, 12},
      {"E99999999999", 999999999, 13},
      // Unusable exponents count as 0 and leave the position on the mark.
      {"E", 0, 1},
      {"E+", 0, 1},
      {"E-1", 0, 1},
      {"Ex", 0, 1},
      {"E+x", 0, 1},
  };
  for (const exponent_row& r : rows) {
    SCOPED_TRACE("field " + r.field);
    const one_based buffer(r.field);
    int ptr = 1;
    EXPECT_EQ(text_io::scan_exponent(buffer.str(), ptr, buffer.max), r.exponent);
    EXPECT_EQ(ptr, r.ptr);
  }
}

// Once a digit has been read, a bad underscore is a failure, unlike E or E+ with no digit, which
// count as 0.
TEST(scan_exponent, an_underscore_needs_a_digit_after_it) {
  for (const std::string_view field : {"E1_", "E1__2", "E1_x"}) {
    SCOPED_TRACE(field);
    const one_based buffer(field);
    int ptr = 1;
    EXPECT_FAILURE(text_io::scan_exponent(buffer.str(), ptr, buffer.max), CONSTRAINT_ERROR, scan_failure);
  }
}

struct integer_row {
  std::string field;
  bool fails;
  std::int32_t value;
  int ptr;
};

// Takes the position explicitly, since scan_integer may stop before the end of the field: 12x
// stops at 3.
integer_row value_of(std::string field, std::int32_t value, int ptr) { return {std::move(field), false, value, ptr}; }
integer_row rejected(std::string field) { return {std::move(field), true, 0, failed}; }

TEST(scan_integer, gives_the_signed_value_and_stops_after_what_it_used) {
  const std::vector<integer_row> rows = {
      value_of("12", 12, 3),
      value_of("12x", 12, 3),
      value_of("  12", 12, 5),
      value_of("-12 ", -12, 4),
      value_of("16#FF#E1x", 4080, 9),
      value_of("16#FF#E", 255, 7),
      value_of("16#FF#", 255, 7),
      value_of("10##", 10, 3),
      value_of("10#", 10, 3),
      value_of("2E", 2, 2),
      value_of("2E+", 2, 2),
      value_of("2E-1", 2, 2),
      value_of("2147483647", 2147483647, 11),
      value_of("-2147483648", -2147483647 - 1, 12),
      value_of("-16#80000000#", -2147483647 - 1, 14),
      value_of("-+2", -2, 4),
      value_of("- 2", -2, 4),
      value_of("+-0", 0, 4),
      rejected(""),
      rejected("   "),
      rejected("-"),
      rejected("+ "),
      rejected("--2"),
      rejected("x"),
      rejected("2147483648"),
      rejected("-2147483649"),
      rejected("4294967295"),
      rejected("16#80000000#"),
      rejected("16#FF"),
      // A character that is no digit of the based part drops it: the base is the value.
      value_of("16#FF:", 16, 3),
      value_of("16#fg#", 16, 3),
      rejected("17##"),
  };
  for (const integer_row& r : rows) {
    SCOPED_TRACE("field \"" + r.field + "\"");
    const one_based buffer(r.field);
    int ptr = 1;
    if (r.fails) {
      EXPECT_FAILURE(text_io::scan_integer(buffer.str(), ptr, buffer.max), CONSTRAINT_ERROR, scan_failure);
      continue;
    }
    EXPECT_EQ(text_io::scan_integer(buffer.str(), ptr, buffer.max), r.value);
    EXPECT_EQ(ptr, r.ptr);
  }
}

TEST(scan_integer, starts_at_the_scan_position_it_is_given) {
  // The minus is at position 3 and the semicolon at 11. The value is -(10 * 16) = -160, and the
  // two x before the start must play no part.
  const one_based buffer("xx-16#A#e1;");
  int ptr = 3;
  EXPECT_EQ(text_io::scan_integer(buffer.str(), ptr, buffer.max), -160);
  EXPECT_EQ(ptr, 11);
}

}  // namespace
