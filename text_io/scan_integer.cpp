// Scanning a loaded field into a value, with overflow found before it happens.
#include "failures/exception_data.h"
#include "failures/occurrence.h"
#include "text_io/integer_field.h"

namespace text_io {

namespace {

// The largest magnitude a scan can hold. Digits and exponent steps are tested against quotients of
// it, because unsigned arithmetic would otherwise wrap without a sign.
constexpr std::uint32_t uns_last = 4294967295U;

// The scan's own failure; the reader replaces it, so its text reaches nobody.
[[noreturn]] void bad_value() {
  failures::raise_exception(failures::CONSTRAINT_ERROR, "scan_integer:1 explicit raise");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of an extended digit, or 16 for any other character.
std::uint32_t extended_value(char c) {
  if (is_digit(c)) return static_cast<std::uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  return 16;
}

// magnitude * base + digit, marking overflow instead of passing uns_last;
// no wider arithmetic is needed.
void accumulate(std::uint32_t& magnitude, std::uint32_t base, std::uint32_t digit, bool& overflow) {
  if (overflow) return;
  // In base 10 the bound is 429496728: up to there any digit fits. Above 429496729 none does. At
  // exactly 429496729 the digit decides: 5 gives 4294967295, while 6 wraps to 0, which the test
  // for a small result catches.
  if (magnitude <= (uns_last - base + 1) / base) {
    magnitude = magnitude * base + digit;
    return;
  }
  if (magnitude > uns_last / base) {
    overflow = true;
    return;
  }
  const std::uint32_t next = magnitude * base + digit;  // modulo 2^32
  if (next < uns_last / base) {
    overflow = true;
    return;
  }
  magnitude = next;
}

// Position max is itself readable, so p is tested against max before each read.
char at(const char* str, int p) { return str[p]; }

// The based part after the opener at `ptr`; on success `ptr` passes the closer.
std::uint32_t scan_based(const char* str, int& ptr, int max, std::uint32_t& base, bool& overflow) {
  const char base_char = at(str, ptr);
  std::uint32_t magnitude = 0;
  int p = ptr + 1;
  for (;;) {
    const std::uint32_t digit = extended_value(at(str, p));
    if (digit == 16) return base;  // not based after all: the base is the value
    // A digit too large for the base, as the 9 in 8#19#, only marks the failure; the scan still
    // runs on to the closer.
    if (digit >= base) overflow = true;
    else accumulate(magnitude, base, digit, overflow);
    ++p;
    if (p > max) bad_value();
    // The closer must be the opener's own character: # does not close what : opened.
    if (at(str, p) == base_char) {
      ptr = p + 1;
      return magnitude;
    }
    if (at(str, p) == '_') scan_underscore(str, p, max, true);
  }
}

}  // namespace

// Moves p from the underscore to the digit that must follow it; a doubled or trailing underscore
// raises.
void scan_underscore(const char* str, int& p, int max, bool ext) {
  ++p;
  if (p > max) bad_value();
  const char c = at(str, p);
  if (ext ? extended_value(c) == 16 : !is_digit(c)) bad_value();
}

void scan_sign(const char* str, int& ptr, int max, bool& minus, int& start) {
  int p = ptr;
  if (p > max) bad_value();
  while (at(str, p) == ' ') {
    ++p;
    if (p > max) bad_value();
  }
  start = p;
  minus = at(str, p) == '-';
  if (at(str, p) == '-' || at(str, p) == '+') {
    ++p;
    if (p > max) bad_value();
  }
  ptr = p;
}

// Gives 0 with ptr still on the mark when no exponent follows, so 5E or 5E-2 scans as 5 and the
// rest is left to the caller.
std::int32_t scan_exponent(const char* str, int& ptr, int max) {
  int p = ptr + 1;  // past the mark
  if (p > max) return 0;
  if (at(str, p) == '+') {
    ++p;
    if (p > max) return 0;
  } else if (at(str, p) == '-') {
    return 0;  // an integer takes no negative exponent
  }
  if (!is_digit(at(str, p))) return 0;
  std::int32_t x = 0;
  for (;;) {
    // The bound keeps x * 10 + 9 within 32 bits. Further digits are consumed but dropped, and x is
    // by then large enough to overflow any nonzero magnitude.
    if (x <= 214748363) x = x * 10 + (at(str, p) - '0');
    ++p;
    if (p > max) break;
    if (at(str, p) == '_') scan_underscore(str, p, max, false);
    else if (!is_digit(at(str, p))) break;
  }
  ptr = p;
  return x;
}

std::uint32_t scan_unsigned(const char* str, int& ptr, int max) {
  bool minus = false;
  int start = 0;
  scan_sign(str, ptr, max, minus, start);
  int p = ptr;
  if (!is_digit(at(str, p))) bad_value();
  bool overflow = false;
  std::uint32_t magnitude = 0;
  for (;;) {
    accumulate(magnitude, 10, static_cast<std::uint32_t>(at(str, p) - '0'), overflow);
    ++p;
    if (p > max) break;
    if (at(str, p) == '_') scan_underscore(str, p, max, false);
    else if (!is_digit(at(str, p))) break;
  }
  ptr = p;
  std::uint32_t base = 10;
  // Requiring p < max guarantees scan_based a character after the opener.
  if (p < max && (at(str, p) == '#' || at(str, p) == ':')) {
    base = magnitude;
    if (base < 2 || base > 16) {
      overflow = true;
      base = 16;
    }
    magnitude = scan_based(str, ptr, max, base, overflow);
  }
  if (ptr < max && (at(str, ptr) == 'E' || at(str, ptr) == 'e')) {
    const std::int32_t exponent = scan_exponent(str, ptr, max);
    // Zero skips the loop, which it could never overflow out of; a nonzero magnitude leaves it
    // within 32 steps, since base is at least 2.
    if (exponent != 0 && magnitude != 0) {
      for (std::int32_t k = 0; k < exponent; ++k) {
        if (magnitude > uns_last / base) bad_value();
        // The exponent scales by the literal's own base: 16#F#E2 is 15 * 16 * 16 = 3840.
        magnitude *= base;
      }
    }
  }
  if (overflow) bad_value();
  if (minus && magnitude != 0) bad_value();
  return magnitude;
}

std::int32_t scan_integer(const char* str, int& ptr, int max) {
  bool minus = false;
  int start = 0;
  scan_sign(str, ptr, max, minus, start);
  const std::uint32_t magnitude = scan_unsigned(str, ptr, max);
  if (magnitude <= 2147483647U) {
    const auto value = static_cast<std::int32_t>(magnitude);
    return minus ? -value : value;
  }
  // 2147483648 fits only when negated, and is built by subtraction because its positive form has
  // no std::int32_t value.
  if (minus && magnitude == 2147483648U) return -2147483647 - 1;
  bad_value();
}

}  // namespace text_io
